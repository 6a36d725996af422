/*
 * Turns the server's JSON into an UpdateDocument and picks the release entry for a platform. The
 * body is parsed under a depth limit, then its fields are read through helpers that treat null as
 * absent and name the field when its type is wrong. The result carries either the platforms map or
 * the flat url and signature, and choose_platform_entry looks at them in that same order.
 */
#include "updater/update_document.h"

#include <algorithm>

#include "updater/internal/rfc3339.h"

namespace corvelle::updater {
namespace {

using nlohmann::json;

// Looks for a scheme before the first colon: a letter, then letters, digits, "+", "-" or ".". So
// "https:x" passes, while "/x" and "1a:x" do not. The part after the colon is not examined.
bool is_absolute_url(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(url[0])) return false;
  return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// A member that is absent or null counts as not given.
const json* member(const json& object, const char* name) {
  // The result points into the object, so it is valid only while the object lives unchanged.
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Has three outcomes: an error for a wrong type, an empty optional for an absent or null member,
// and otherwise the text. An empty string counts as given.
Result<std::optional<std::string>> optional_text(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return fail("invalid type for `" + std::string(name) + "`: expected a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<std::string>> optional_url(const json& object, const char* name) {
  auto url = optional_text(object, name);
  if (!url) return url;
  if (*url && !is_absolute_url(**url))
    return fail("invalid value for `" + std::string(name) + "`: relative URL without a base");
  return url;
}

Result<PlatformEntry> read_platform_entry(const std::string& key, const json& entry) {
  if (!entry.is_object()) return fail("invalid type for platform `" + key + "`: expected an object");
  auto url = TRY(optional_url(entry, "url"));
  if (!url) return fail("missing field `url` for platform `" + key + "`");
  auto signature = TRY(optional_text(entry, "signature"));
  if (!signature) return fail("missing field `signature` for platform `" + key + "`");
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

}  // namespace

Result<UpdateDocument> parse_update_document(std::string_view body) {
  struct TooDeep {};
  // The server is outside: any body arrives, and a value of a million levels
  // would overflow the stack when it is copied into the document below.
  const json::parser_callback_t limit_depth = [](int depth, json::parse_event_t, json&) {
    // A depth of 127 passes and 128 stops the parse. Returning false would only discard the value
    // and read on, so an exception is needed; TooDeep is no json::exception and has its own
    // handler below.
    if (depth >= kMaxDocumentDepth) throw TooDeep{};
    return true;
  };
  json document;
  try {
    document = json::parse(body, limit_depth);
  } catch (const json::exception& e) {
    return fail(e.what());
  } catch (const TooDeep&) {
    return fail(kRecursionLimitExceeded);
  }
  return read_update_document(document);
}

Result<UpdateDocument> read_update_document(const json& document) {
  if (!document.is_object()) return fail("invalid type for the updater response: expected a JSON object");
  UpdateDocument out;
  // Keeps the whole document, including members that are not read here.
  out.raw = document;

  auto version_text = TRY(optional_text(document, "version"));
  if (!version_text) {
    // The name is used only when the version is absent or null; a version of the wrong type has
    // already failed.
    version_text = TRY(optional_text(document, "name"));
  }
  if (!version_text) return fail("the `version` field was not set on the updater response");
  out.version = TRY(parse_semver(*version_text));

  out.notes = TRY(optional_text(document, "notes"));

  auto pub_date = TRY(optional_text(document, "pub_date"));
  if (pub_date) {
    if (auto checked = check_rfc3339(*pub_date); !checked) return fail(kPubDatePrefix + checked.error());
  }
  out.pub_date = std::move(pub_date);

  // Null platforms lead to the flat form below. An empty object counts as present, so the flat
  // fields are not read and choose_platform_entry finds no entry.
  if (const json* platforms = member(document, "platforms")) {
    if (!platforms->is_object()) return fail("invalid type for `platforms`: expected an object");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, entry] : platforms->items()) {
      // One malformed entry refuses the whole document, even when it belongs to another platform.
      auto read = TRY(read_platform_entry(key, entry));
      entries.emplace(key, std::move(read));
    }
    out.platforms = std::move(entries);
    return out;
  }

  // Missing flat fields are no error yet; choose_platform_entry reports them, since an update left
  // to the package manager needs neither.
  out.url = TRY(optional_url(document, "url"));
  out.signature = TRY(optional_text(document, "signature"));
  return out;
}

// The keys a-b-c and a-b are listed as ["a-b-c", "a-b"]; no candidates give [].
std::string no_fallback_platform_text(const std::vector<std::string>& candidates) {
  std::string list = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) list += ", ";
    list += "\"" + candidates[i] + "\"";
  }
  list += "]";
  return "None of the fallback platforms `" + list + "` were found in the response `platforms` object";
}

Result<PlatformEntry> choose_platform_entry(const UpdateDocument& document,
                                            const std::vector<std::string>& candidates) {
  if (document.platforms) {
    // The order of the candidates decides, not that of the map, so callers put the most specific
    // key first.
    for (const auto& key : candidates) {
      auto it = document.platforms->find(key);
      if (it != document.platforms->end()) return it->second;
    }
    return fail(no_fallback_platform_text(candidates));
  }
  if (!document.url) return fail(kFlatUrlMissing);
  if (!document.signature) return fail(kFlatSignatureMissing);
  return PlatformEntry{*document.url, *document.signature};
}

}  // namespace corvelle::updater
