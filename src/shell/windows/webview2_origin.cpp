/*
 * Compares and cuts URLs as plain text against the fixed origin prefix; the path function does not
 * check the origin, so callers test it first.
 */
#include "shell/windows/webview2_origin.h"

#include <algorithm>

namespace corvelle::shell {

bool is_webview2_local_origin_url(std::string_view url) {
  if (url.substr(0, kWebView2LocalOrigin.size()) != kWebView2LocalOrigin) return false;
  // The matched prefix proves the URL long enough, so this substr cannot throw.
  const std::string_view rest = url.substr(kWebView2LocalOrigin.size());
  // What follows the host must end the authority: a path, a query, a fragment or nothing.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Leading slashes go, so "/index.html" gives no double slash.
std::string webview2_local_page_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kWebView2LocalOrigin) + "/" + std::string(page);
}

std::string webview2_local_request_path(std::string_view url) {
  // Clamped, since substr throws when it starts past the end.
  std::string_view rest = url.substr(std::min(url.size(), kWebView2LocalOrigin.size()));
  const std::size_t end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  return rest.empty() ? std::string("/") : std::string(rest);
}

}  // namespace corvelle::shell
