/*
 * Checks which addresses count as the launcher's own page, and that the address built for that
 * page passes the same check.
 */
#include "shell/internal/local_origin.h"

#include <gtest/gtest.h>

namespace corvelle::shell {
namespace {

struct OriginCase {
  const char* url;
  bool local;
};

constexpr OriginCase kOriginCases[] = {
    {"corvelle://localhost/index.html", true},
    {"corvelle://localhost/", true},
    {"corvelle://localhost", true},
    {"corvelle://localhost?x=1", true},
    {"corvelle://localhost#top", true},
    // Look-alikes that must not be taken for the launcher's own page.
    {"corvelle://localhost.evil.example/", false},
    {"corvelle://localhost:8080/", false},
    {"corvelle://localhost@evil.example/", false},
    {"corvelle://other/", false},
    {"http://localhost/", false},
    {"http://127.0.0.1:8741/index.html", false},
    {"about:blank", false},
    {"", false},
};

class LocalOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(LocalOriginTest, TellsTheLauncherPageFromAnyOther) {
  EXPECT_EQ(is_local_origin_url(GetParam().url), GetParam().local) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Urls, LocalOriginTest, ::testing::ValuesIn(kOriginCases));

TEST(LocalPageUrl, NamesTheConfiguredPageOnTheLocalOrigin) {
  EXPECT_EQ(local_page_url("index.html"), "corvelle://localhost/index.html");
  // A leading slash in the configured name is not doubled.
  EXPECT_EQ(local_page_url("/index.html"), "corvelle://localhost/index.html");
  EXPECT_TRUE(is_local_origin_url(local_page_url("index.html")));
}

}  // namespace
}  // namespace corvelle::shell
