#pragma once
// The parts of an http or https URL that a client working below the URL
// level (WinHTTP) needs, the URL's text as error messages show it, and
// redirect targets resolved against the URL that answered. Plain code, built
// and tested on every platform.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace corvelle::platform {

struct HttpUrl {
  std::string scheme;          // "http" or "https"
  std::string host;            // lower-case; an IPv6 address keeps its brackets
  std::uint16_t port = 0;      // the scheme's default when the URL names none
  std::string path_and_query;  // what the request line carries, from "/"
  std::string text;            // scheme and host lower-case, "/" for an empty path
};

// "builder error" without a URL when `text` is not a URL at all; with the URL
// when it is one of another scheme.
tl::expected<HttpUrl, HttpError> parse_http_url(std::string_view text);

// The absolute URL that a Location header value names, relative to `base`.
std::string resolve_location(const HttpUrl& base, std::string_view location);

}  // namespace corvelle::platform
