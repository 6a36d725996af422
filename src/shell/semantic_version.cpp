#include "shell/semantic_version.h"

#include <charconv>

namespace corvelle::shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers may
// not carry leading zeros (build metadata may).
bool is_valid_identifier_list(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    if (numeric_without_leading_zero && is_all_digits(part) && part.size() > 1 && part[0] == '0')
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  if (part.empty() || !is_all_digits(part) || (part.size() > 1 && part[0] == '0'))
    return fail("invalid semantic version: " + std::string(whole));
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size())
    return fail("invalid semantic version: " + std::string(whole));
  return value;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  if (std::size_t plus = rest.find('+'); plus != rest.npos) {
    version.build_metadata = std::string(rest.substr(plus + 1));
    if (!is_valid_identifier_list(version.build_metadata, false))
      return fail("invalid semantic version: " + std::string(text));
    rest = rest.substr(0, plus);
  }
  if (std::size_t dash = rest.find('-'); dash != rest.npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (!is_valid_identifier_list(version.pre_release, true))
      return fail("invalid semantic version: " + std::string(text));
    rest = rest.substr(0, dash);
  }
  std::size_t first_dot = rest.find('.');
  std::size_t second_dot = first_dot == rest.npos ? rest.npos : rest.find('.', first_dot + 1);
  if (second_dot == rest.npos) return fail("invalid semantic version: " + std::string(text));
  auto major = parse_number(rest.substr(0, first_dot), text);
  if (!major) return fail(major.error());
  auto minor = parse_number(rest.substr(first_dot + 1, second_dot - first_dot - 1), text);
  if (!minor) return fail(minor.error());
  auto patch = parse_number(rest.substr(second_dot + 1), text);
  if (!patch) return fail(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace corvelle::shell
