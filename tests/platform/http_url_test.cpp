// URL parts for the WinHTTP client: what is refused, how the URL reads in
// error texts, and where redirects lead.
#include "platform/http_url.h"

#include <gtest/gtest.h>

namespace corvelle::platform {
namespace {

struct ParseCase {
  const char* url;
  // For a usable URL: its text, host, port and request target.
  const char* text;
  const char* host;
  int port;
  const char* target;
};

constexpr ParseCase kUsable[] = {
    {"http://127.0.0.1:9", "http://127.0.0.1:9/", "127.0.0.1", 9, "/"},
    {"HTTP://CDN.Example.com/Games/A.zip?x=1#top", "http://cdn.example.com/Games/A.zip?x=1#top",
     "cdn.example.com", 80, "/Games/A.zip?x=1"},
    {"https://cdn.example.com?x", "https://cdn.example.com/?x", "cdn.example.com", 443, "/?x"},
    {"http://user:secret@host:8080/a", "http://host:8080/a", "host", 8080, "/a"},
    {"http://[::1]:8741/games.json", "http://[::1]:8741/games.json", "[::1]", 8741, "/games.json"},
    // as a browser's address parser takes them
    {" http://h/a b.zip?q=a b\n", "http://h/a%20b.zip?q=a%20b", "h", 80, "/a%20b.zip?q=a%20b"},
    {"http:game.zip", "http://game.zip/", "game.zip", 80, "/"},
    {"http:\\\\h\\dir\\x.zip", "http://h/dir/x.zip", "h", 80, "/dir/x.zip"},
};

TEST(HttpUrl, UsableUrls) {
  for (const auto& c : kUsable) {
    const auto url = parse_http_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url->text, c.text) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
    EXPECT_EQ(url->path_and_query, c.target) << c.url;
  }
}

TEST(HttpUrl, RefusedUrlsNameTheUrlOnlyWhenItIsOne) {
  struct Case {
    const char* url;
    const char* named;  // the URL the builder error carries
  };
  constexpr Case kRefused[] = {
      {"", ""},
      {"not a url", ""},
      {"game.zip", ""},
      {"http://exa mple.com/game.zip", ""},
      {"http://", ""},
      {"http://host:99999/", ""},
      {"http://host:port/", ""},
      {"ftp://127.0.0.1/game.zip", "ftp://127.0.0.1/game.zip"},
  };
  for (const auto& c : kRefused) {
    const auto url = parse_http_url(c.url);
    ASSERT_FALSE(url) << c.url;
    EXPECT_EQ(url.error().kind, HttpFailure::Builder) << c.url;
    EXPECT_EQ(url.error().url, c.named) << c.url;
  }
}

TEST(HttpUrl, LocationsResolveAgainstTheUrlThatAnswered) {
  const auto base = parse_http_url("http://cdn.example.com:8080/games/demo/game.zip?v=2");
  ASSERT_TRUE(base);
  struct Case {
    const char* location;
    const char* resolved;
  };
  constexpr Case kCases[] = {
      {"https://mirror.example.net/a.zip", "https://mirror.example.net/a.zip"},
      {"//mirror.example.net/a.zip", "http://mirror.example.net/a.zip"},
      {"/hop/9", "http://cdn.example.com:8080/hop/9"},
      {"b.zip", "http://cdn.example.com:8080/games/demo/b.zip"},
      {"?v=3", "http://cdn.example.com:8080/games/demo/game.zip?v=3"},
      {" next b.zip ", "http://cdn.example.com:8080/games/demo/next%20b.zip"},
  };
  for (const auto& c : kCases) EXPECT_EQ(resolve_location(*base, c.location), c.resolved) << c.location;
}

}  // namespace
}  // namespace corvelle::platform
