/*
 * Writes the registry as the text of its file, or as a JSON value with the same three fields per
 * game. The text is put together by hand, with append_quoted escaping identifiers and values
 * alike. The field names must match kFieldNames in the reader: it refuses a game with one missing.
 */
#include "library/store.h"
#include "platform/hex_text.h"

namespace corvelle::library {

namespace {

// Escapes only what JSON requires; everything else, non-ASCII included, stays
// as its UTF-8 bytes.
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  // Read as unsigned, since negative chars would pass the `c < 0x20` test and break up UTF-8
  // sequences.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          platform::append_hex_byte(out, c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void append_member(std::string& out, std::string_view indent, std::string_view name, std::string_view value,
                   bool last) {
  out += indent;
  append_quoted(out, name);
  out += ": ";
  append_quoted(out, value);
  out += last ? "\n" : ",\n";
}

}  // namespace

std::string format_registry_file(const Registry& registry) {
  if (registry.empty()) return "{}";
  std::string out = "{\n";
  // Counted down to find the last game, as JSON allows no comma after it: with two games the first
  // leaves 1 and gets a comma, the second leaves 0.
  std::size_t remaining = registry.size();
  for (const auto& [id, game] : registry) {
    out += "  ";
    append_quoted(out, id);
    out += ": {\n";
    append_member(out, "    ", "version", game.version, false);
    append_member(out, "    ", "exe_relative_path", game.exe_relative_path, false);
    append_member(out, "    ", "install_dir", game.install_dir, true);
    out += --remaining == 0 ? "  }\n" : "  },\n";
  }
  out += "}";
  return out;
}

nlohmann::ordered_json registry_to_json(const Registry& registry) {
  // Made an object at once, so that an empty registry gives {} and not null.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [id, game] : registry) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["version"] = game.version;
    record["exe_relative_path"] = game.exe_relative_path;
    record["install_dir"] = game.install_dir;
    out[id] = std::move(record);
  }
  return out;
}

}  // namespace corvelle::library
