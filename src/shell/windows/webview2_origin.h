#pragma once
// The launcher's own origin in WebView2. WebView2 answers requests of a
// custom scheme only through its registration API, which older runtimes lack,
// and the page must be served over plain HTTP anyway; so the origin is an
// HTTP one whose requests the shell intercepts. A ".localhost" host never
// leaves the machine, and no port is named, so nothing listening on
// 127.0.0.1 can stand in for it: a request the filter does not catch is not
// the local origin.
#include <string>
#include <string_view>

namespace corvelle::shell {

inline constexpr std::string_view kWebView2LocalOrigin = "http://corvelle.localhost";
// What AddWebResourceRequestedFilter is given: every request to the origin.
inline constexpr std::string_view kWebView2LocalOriginFilter = "http://corvelle.localhost/*";

// True only for URLs whose scheme, host and port are exactly the local
// origin's: "http://corvelle.localhost/..." but not
// "http://corvelle.localhost.evil/", "http://corvelle.localhost:8080/" or
// "https://corvelle.localhost/".
bool is_webview2_local_origin_url(std::string_view url);

// "index.html" -> "http://corvelle.localhost/index.html".
std::string webview2_local_page_url(std::string_view page);

// The path of a URL on the local origin, without query or fragment
// ("/assets/a.js" for "http://corvelle.localhost/assets/a.js?v=1").
std::string webview2_local_request_path(std::string_view url);

}  // namespace corvelle::shell
