/*
 * Refuses endpoint URLs that are not https unless the policy allows them, and fills URL
 * placeholders, percent-encoding the version but inserting the target's values as they stand.
 */
#include "updater/internal/endpoint.h"

#include <utility>
#include <vector>

#include "platform/hex_text.h"

namespace corvelle::updater {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Searching resumes after the inserted text, so a value that contains its own placeholder
    // cannot loop forever.
    pos += to.size();
  }
}

}  // namespace

Status check_endpoint_transport(std::string_view url, InsecureTransport policy) {
  if (policy == InsecureTransport::Allow) return {};
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || lower_ascii(url.substr(0, colon)) != "https")
    return fail(kInsecureEndpoint);
  return {};
}

std::string percent_encode_version(std::string_view version) {
  std::string out;
  for (char c : version) {
    auto byte = static_cast<unsigned char>(c);
    // A bare '+' would be read as a space in a query string: "1.2.0+5" becomes "1.2.0%2B5".
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      out += '%';
      platform::append_hex_byte(out, byte, platform::HexCase::Upper);
    } else {
      out += c;
    }
  }
  return out;
}

std::string expand_endpoint(std::string_view url, std::string_view current_version,
                            const UpdateTarget& target) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"current_version", percent_encode_version(current_version)},
      {"target", target.os},
      {"arch", target.arch},
      {"bundle_type", target.bundle_type.empty() ? "unknown" : target.bundle_type},
  };
  std::string out(url);
  for (const auto& [name, value] : values) {
    // Encoded braces match in all-upper or all-lower hex; a mix such as "%7b%7B" stays as it is.
    replace_all(out, "{{" + name + "}}", value);
    replace_all(out, "%7B%7B" + name + "%7D%7D", value);
    replace_all(out, "%7b%7b" + name + "%7d%7d", value);
  }
  return out;
}

}  // namespace corvelle::updater
