#pragma once
// Which proxy a request goes through, for a client that is not told by its
// library (WinHTTP). First the environment, as command-line tools read it:
// HTTP_PROXY or HTTPS_PROXY by the URL's scheme, else ALL_PROXY, with
// NO_PROXY naming hosts that go direct (lower-case names win over
// upper-case ones; empty values count as unset). What the environment leaves
// unset comes from the user's own proxy settings (ProxyServer while
// ProxyEnable is on, with ProxyOverride naming the hosts that bypass it).
// Plain code, built and tested on every platform.
#include <optional>
#include <string>

#include "platform/http_url.h"

namespace corvelle::platform {

struct ProxyEnvironment {
  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  std::optional<std::string> all_proxy;
  std::optional<std::string> no_proxy;
};

// The user's settings, present only while their proxy is switched on.
struct UserProxySettings {
  std::string proxy_server;    // "host:port" or "http=host:port;https=host:port"
  std::string proxy_override;  // "<local>;*.example.com;10.*"
};

// Reads the variables through `lookup` (the name in the exact case given).
template <class Lookup>
ProxyEnvironment read_proxy_environment(Lookup lookup) {
  const auto either = [&](const char* lower_name, const char* upper_name) -> std::optional<std::string> {
    for (const char* name : {lower_name, upper_name}) {
      std::optional<std::string> value = lookup(name);
      if (value && !value->empty()) return value;
    }
    return std::nullopt;
  };
  return {either("http_proxy", "HTTP_PROXY"), either("https_proxy", "HTTPS_PROXY"),
          either("all_proxy", "ALL_PROXY"), either("no_proxy", "NO_PROXY")};
}

// The proxy as "host:port" (the form WinHTTP takes), or nothing to go direct.
std::optional<std::string> choose_proxy(const HttpUrl& url, const ProxyEnvironment& environment,
                                        const std::optional<UserProxySettings>& user_settings);

}  // namespace corvelle::platform
