/*
 * Checks parsing and ordering of semantic versions. parse_semver gives either the parts of a
 * version or a reason for refusing the text. is_newer_release then decides whether a release
 * should replace the running version, using an order in which build metadata break ties.
 * compare_precedence leaves those metadata out, while compare_release_order includes them.
 */
#include <gtest/gtest.h>

#include "common/semver.h"

namespace corvelle {
namespace {

struct NewerCase {
  const char* release;
  const char* running;
  bool is_update;
};

// The comparison goes from left to right and stops at the first difference: numbers, then
// pre-release, then build metadata. So 1.0.0-beta+exp.2 is below 1.0.0+exp.1, because having a
// pre-release already decides it and exp.2 against exp.1 is never reached. A version without a
// pre-release is above the same one with it.
constexpr NewerCase kNewerCases[] = {
    {"1.4.0-beta.1", "1.3.9", true},
    {"1.4.0-beta.1", "1.4.0", false},
    {"1.4.0", "1.4.0-beta.1", true},
    {"v1.4.0", "1.3.9", true},
    {"vv1.4.0", "1.4.0", false},
    {"2.0.0", "2.0.0", false},
    {"1.9.9", "2.0.0", false},
    {"2.0.10", "2.0.9", true},  // numbers, not text
    {"10.0.0", "9.99.99", true},
    // pre-release identifiers one by one: numeric below alphanumeric,
    // numeric as numbers, longer list above its own beginning
    {"1.0.0-alpha.1", "1.0.0-alpha", true},
    {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
    {"1.0.0-beta.11", "1.0.0-beta.2", true},
    {"1.0.0-rc.1", "1.0.0-beta.11", true},
    {"1.0.0-alpha", "1.0.0-alpha.1", false},
    // build metadata only decide a tie, and having some beats having none
    {"2.0.0+1", "2.0.0", true},
    {"2.0.0", "2.0.0+1", false},
    {"2.0.0+build.10", "2.0.0+build.9", true},
    {"2.0.0+build.a", "2.0.0+build.9", true},
    {"2.0.0+same", "2.0.0+same", false},
    {"2.0.1", "2.0.0+zzz", true},
    {"1.0.0-beta+exp.2", "1.0.0+exp.1", false},
};

TEST(SemVerTest, OnlyAStrictlyGreaterReleaseIsAnUpdate) {
  for (const auto& c : kNewerCases) {
    auto release = parse_semver(c.release);
    auto running = parse_semver(c.running);
    // Both must have parsed before they are dereferenced below.
    ASSERT_TRUE(release && running) << c.release << " vs " << c.running;
    EXPECT_EQ(is_newer_release(*release, *running), c.is_update) << c.release << " vs " << c.running;
  }
}

// The same pair is equal in one order and less in the other, so the two functions cannot stand in
// for each other.
TEST(SemVerTest, PrecedenceIgnoresBuildMetadata) {
  auto a = parse_semver("1.0.0+a");
  auto b = parse_semver("1.0.0+b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_precedence(*a, *b), std::strong_ordering::equal);
  EXPECT_EQ(compare_release_order(*a, *b), std::strong_ordering::less);
}

// Every leading v goes, not just one; pre-release and build metadata come back unchanged.
TEST(SemVerTest, CanonicalTextDropsTheLeadingV) {
  auto version = parse_semver("vv1.4.0-beta.1+exp.sha.5114f85");
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->to_string(), "1.4.0-beta.1+exp.sha.5114f85");
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 4u);
  EXPECT_EQ(version->patch, 0u);
}

struct InvalidCase {
  const char* text;
  const char* error;
};

// A lone v leaves nothing once it is dropped, so it gets the same message as empty text. Only the
// small v is dropped, and blanks are not trimmed. 18446744073709551616 is 2^64, one more than an
// unsigned 64-bit number can hold, and is refused rather than wrapped to 0.
constexpr InvalidCase kInvalidCases[] = {
    {"1.4", "invalid semantic version: unexpected end of input while parsing patch version number"},
    {"1", "invalid semantic version: unexpected end of input while parsing minor version number"},
    {"", "invalid semantic version: empty string, expected a semantic version"},
    {"v", "invalid semantic version: empty string, expected a semantic version"},
    {"1.4.0.1", "invalid semantic version: unexpected character '.' after patch version number"},
    {"01.4.0", "invalid semantic version: leading zero in major version number"},
    {"1.04.0", "invalid semantic version: leading zero in minor version number"},
    {"1.4.00", "invalid semantic version: leading zero in patch version number"},
    {"1..0", "invalid semantic version: empty minor version number"},
    {"1.4.x", "invalid semantic version: unexpected character in patch version number"},
    {" 1.4.0", "invalid semantic version: unexpected character in major version number"},
    {"1.4.0-", "invalid semantic version: empty pre-release identifier"},
    {"1.4.0-beta..1", "invalid semantic version: empty pre-release identifier"},
    {"1.4.0-beta.01", "invalid semantic version: leading zero in numeric pre-release identifier"},
    {"1.4.0-beta_1", "invalid semantic version: unexpected character in pre-release identifier"},
    {"1.4.0+", "invalid semantic version: empty build metadata identifier"},
    {"1.4.0+a+b", "invalid semantic version: unexpected character in build metadata identifier"},
    {"V1.4.0", "invalid semantic version: unexpected character in major version number"},
    {"18446744073709551616.0.0", "invalid semantic version: major version number is too large"},
};

TEST(SemVerTest, MalformedVersionsAreRefusedWithTheReason) {
  for (const auto& c : kInvalidCases) {
    auto version = parse_semver(c.text);
    ASSERT_FALSE(version) << c.text;
    EXPECT_EQ(version.error(), c.error) << c.text;
  }
}

// The rule against leading zeros holds for numeric pre-release identifiers, as in beta.01, but not
// here. The identifier is kept as text, so 001 does not become 1.
TEST(SemVerTest, BuildMetadataMayHaveLeadingZeros) {
  auto version = parse_semver("1.0.0+001");
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->build, std::vector<std::string>{"001"});
}

}  // namespace
}  // namespace corvelle
