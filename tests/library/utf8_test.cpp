// Path text for the registry and the answers: ill-formed UTF-8 becomes
// U+FFFD, one for each maximal part that could begin a sequence, as
// Python's bytes.decode("utf-8", "replace") gives.
#include "library/internal/utf8.h"

#include <gtest/gtest.h>

namespace corvelle::library {
namespace {

TEST(ToValidUtf8, ReplacesEachIllFormedPartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    const char* title;
    std::string bytes;
    std::string expected;
  } kCases[] = {
      {"valid text stays", "Jeux \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
       "Jeux \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a Latin-1 byte",
       "donn\xE9"
       "es",
       "donn" + r + "es"},
      {"an overlong slash", "\xC0\xAF", r + r},
      {"an encoded surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a cut sequence inside", "\xE2\x82x", r + "x"},
      {"a cut sequence at the end", "x\xF0\x9F\x98", "x" + r},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.expected) << c.title;
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.bytes))) << c.title;
  }
}

}  // namespace
}  // namespace corvelle::library
