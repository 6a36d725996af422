#include "updater/internal/release_version.h"

#include <vector>

namespace corvelle::updater {
namespace {

constexpr std::string_view kVersionField = "version:";
constexpr std::string_view kEarlierPrefix = "Corvelle Launcher ";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> split_fields(std::string_view text, bool (*separator)(char)) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separator(text[i])) {
      if (i > start) fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  // Fields are separated by tabs, as minisign writes them; spaces are
  // accepted too, since a comment typed on a command line rarely has tabs.
  for (std::string_view field : split_fields(trusted_comment, is_blank)) {
    if (field.starts_with(kVersionField)) return std::string(field.substr(kVersionField.size()));
  }
  if (trusted_comment.starts_with(kEarlierPrefix)) {
    const auto words = split_fields(trusted_comment.substr(kEarlierPrefix.size()), is_blank);
    if (!words.empty()) return std::string(words.front());
  }
  return std::nullopt;
}

Status check_signed_version(std::string_view trusted_comment, const SemVer& offered) {
  const std::optional<std::string> named = signed_version(trusted_comment);
  if (!named) return {};
  const std::string offered_text = offered.to_string();
  // A named text that is no version at all cannot be the offered one.
  if (const auto parsed = parse_semver(*named); parsed && parsed->to_string() == offered_text) return {};
  return fail(std::string(kSignedVersionPrefix) + *named + kOfferedVersionMiddle + offered_text);
}

}  // namespace corvelle::updater
