#pragma once
// The update document the catalogue server publishes at launcher/latest.json.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/semver.h"

namespace corvelle::updater {

inline constexpr const char* kFlatUrlMissing = "the `url` field was not set on the updater response";
inline constexpr const char* kFlatSignatureMissing =
    "the `signature` field was not set on the updater response";
inline constexpr const char* kPubDatePrefix = "invalid value for `pub_date`: ";
// A document is a few levels deep; a body nested deeper is refused before
// it is built, since copying or writing out a value recurses once per level.
inline constexpr int kMaxDocumentDepth = 128;
inline constexpr const char* kRecursionLimitExceeded = "recursion limit exceeded";

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct UpdateDocument {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // as written, already checked to be RFC 3339
  // When present, the flat `url` and `signature` are ignored.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
  nlohmann::json raw;
};

Result<UpdateDocument> parse_update_document(std::string_view body);
Result<UpdateDocument> read_update_document(const nlohmann::json& document);

// The flat form's entry, or the one under the first candidate key present in
// `platforms`; "None of the fallback platforms [...] ..." when none is.
Result<PlatformEntry> choose_platform_entry(const UpdateDocument& document,
                                            const std::vector<std::string>& candidates);

std::string no_fallback_platform_text(const std::vector<std::string>& candidates);

}  // namespace corvelle::updater
