// Which proxy a request takes: the environment first, then the user's own
// settings for what the environment leaves unset.
#include "platform/internal/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>

namespace corvelle::platform {
namespace {

// Feeds literal URLs and settings through parse_http_url and choose_proxy and compares the answer,
// where nullopt means a direct connection. The tests share no state, since each builds its own
// ProxyEnvironment and, where needed, UserProxySettings. Only the last test goes through
// read_proxy_environment; the others fill the environment by hand. A URL given here has to parse,
// as its value is used straight after the check.
std::optional<std::string> chosen(const char* url_text, const ProxyEnvironment& environment,
                                  const std::optional<UserProxySettings>& user = std::nullopt) {
  const auto url = parse_http_url(url_text);
  EXPECT_TRUE(url) << url_text;
  return choose_proxy(*url, environment, user);
}

TEST(ProxyChoice, EnvironmentBySchemeThenAllProxy) {
  // Fields go in the order http, https, all, no_proxy. A value may carry a scheme and a final
  // slash, but the choice comes back as bare host:port.
  const ProxyEnvironment environment{"http://web-proxy:3128/", "secure-proxy:8443", "socks-or-any:1080", {}};
  EXPECT_EQ(chosen("http://cdn.example.com/a.zip", environment), "web-proxy:3128");
  EXPECT_EQ(chosen("https://cdn.example.com/a.zip", environment), "secure-proxy:8443");
  const ProxyEnvironment only_all{{}, {}, "http://any:1080", {}};
  EXPECT_EQ(chosen("https://cdn.example.com/a.zip", only_all), "any:1080");
  EXPECT_EQ(chosen("https://cdn.example.com/a.zip", ProxyEnvironment{}), std::nullopt);
}

TEST(ProxyChoice, NoProxyNamesHostsThatGoDirect) {
  struct Case {
    const char* no_proxy;
    const char* url;
    bool direct;
  };
  constexpr Case kCases[] = {
      {"*", "http://anything.example/", true},
      {"example.com", "http://example.com/", true},
      {"example.com", "http://cdn.example.com/", true},
      {".example.com", "http://cdn.example.com/", true},
      {"example.com", "http://notexample.com/", false},
      {"localhost, 127.0.0.1:8741", "http://127.0.0.1:9/", true},
      {"EXAMPLE.com", "http://Cdn.Example.COM/", true},
      {"::1", "http://[::1]:80/", true},
      {"other.org", "http://example.com/", false},
  };
  for (const auto& c : kCases) {
    // Only the http proxy is set and every case URL is http, so nullopt can come only from the
    // no_proxy entry.
    const ProxyEnvironment environment{"proxy:3128", {}, {}, c.no_proxy};
    EXPECT_EQ(chosen(c.url, environment) == std::nullopt, c.direct) << c.no_proxy << " / " << c.url;
  }
}

TEST(ProxyChoice, UserSettingsServeWhatTheEnvironmentLeavesUnset) {
  // The second field lists hosts that go direct, split at semicolons: <local> covers the dotless
  // intranet, and 10.* covers 10.1.2.3.
  const UserProxySettings shared{"office-proxy:8080", "<local>;*.corvelle.lan;10.*"};
  EXPECT_EQ(chosen("http://cdn.example.com/", {}, shared), "office-proxy:8080");
  EXPECT_EQ(chosen("https://cdn.example.com/", {}, shared), "office-proxy:8080");
  EXPECT_EQ(chosen("http://intranet/", {}, shared), std::nullopt);
  EXPECT_EQ(chosen("http://files.CORVELLE.lan/", {}, shared), std::nullopt);
  EXPECT_EQ(chosen("http://10.1.2.3/", {}, shared), std::nullopt);

  const UserProxySettings per_scheme{"http=plain-proxy:80;https=tls-proxy:443", ""};
  EXPECT_EQ(chosen("http://cdn.example.com/", {}, per_scheme), "plain-proxy:80");
  EXPECT_EQ(chosen("https://cdn.example.com/", {}, per_scheme), "tls-proxy:443");
  // A per-scheme list without the URL's scheme means direct; the ftp entry is not borrowed for
  // http.
  const UserProxySettings ftp_only{"ftp=ftp-proxy:21", ""};
  EXPECT_EQ(chosen("http://cdn.example.com/", {}, ftp_only), std::nullopt);

  // A variable that is set wins over the user's setting; NO_PROXY applies to both.
  EXPECT_EQ(chosen("http://cdn.example.com/", {"env-proxy:1", {}, {}, {}}, shared), "env-proxy:1");
  EXPECT_EQ(chosen("http://cdn.example.com/", {{}, {}, {}, "example.com"}, shared), std::nullopt);
}

TEST(ProxyChoice, LowerCaseVariablesWinAndEmptyOnesCountAsUnset) {
  // A map in place of the real environment can hold both spellings of a name, which Windows would
  // treat as one variable.
  const std::map<std::string, std::string> variables{{"http_proxy", "lower:1"},
                                                     {"HTTP_PROXY", "upper:1"},
                                                     {"https_proxy", ""},
                                                     {"HTTPS_PROXY", "upper:2"},
                                                     {"NO_PROXY", "example.com"}};
  // An empty https_proxy is returned as an empty string, not nullopt, so passing over it to
  // HTTPS_PROXY is left to read_proxy_environment.
  const auto environment = read_proxy_environment([&](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
  EXPECT_EQ(environment.http_proxy, "lower:1");
  EXPECT_EQ(environment.https_proxy, "upper:2");
  EXPECT_EQ(environment.all_proxy, std::nullopt);
  EXPECT_EQ(environment.no_proxy, "example.com");
}

}  // namespace
}  // namespace corvelle::platform
