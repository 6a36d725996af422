#pragma once
// Semantic versions (SemVer 2.0.0) as release documents write them: exactly
// three numeric parts without leading zeros, an optional pre-release and
// optional build metadata. Leading "v" characters are tolerated because
// release tooling often tags "v1.4.0".
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvelle {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers between '-' and '+'
  std::vector<std::string> build;        // identifiers after '+'

  // Canonical text: "1.4.0-beta.1+exp.sha.5114f85", no leading "v".
  std::string to_string() const;
};

Result<SemVer> parse_semver(std::string_view text);

// The same without the leading-"v" tolerance: what a build writes for its own
// version.
Result<SemVer> parse_strict_semver(std::string_view text);

// SemVer 2.0.0 precedence: build metadata plays no part.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Release ordering used by the updater: precedence first; when that ties, the
// build metadata decide, compared like pre-release identifiers, and having no
// build metadata ranks below having some. So 2.0.0+1 is newer than 2.0.0.
std::strong_ordering compare_release_order(const SemVer& a, const SemVer& b);

// True only when `release` is strictly newer than `running`.
bool is_newer_release(const SemVer& release, const SemVer& running);

}  // namespace corvelle
