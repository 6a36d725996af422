/*
 * Picks the proxy for a URL, or none, from text settings alone. The host is lowered and stripped
 * of brackets once, then tested against the no-proxy list, which overrules every other source.
 * After that the environment's entry for the scheme wins over its general one, and the user's
 * settings count only when the environment names no proxy.
 */
#include "platform/internal/proxy_choice.h"

#include <string_view>
#include <vector>

#include "platform/ascii_text.h"

namespace corvelle::platform {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Empty items are dropped, so ", " as separators splits "a, b" into two items. The items are views
// into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> items;
  while (!text.empty()) {
    const auto end = text.find_first_of(separators);
    const auto item = trimmed(text.substr(0, end));
    if (!item.empty()) items.push_back(item);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return items;
}

// "[::1]" compares as "::1".
std::string bare_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return ascii_lower_text(host);
}

// NO_PROXY: "*" for every host; otherwise names that match themselves and
// every host below them ("example.com" and ".example.com" both cover
// "www.example.com"), with any port ignored.
bool excluded_by_no_proxy(const std::string& host, std::string_view no_proxy) {
  for (std::string_view entry : split(no_proxy, ", ")) {
    if (entry == "*") return true;
    if (entry.starts_with("[")) {
      // "[::1]:80" becomes "[::1]". Without a "]", npos + 1 wraps to 0 and the entry becomes
      // empty, to be skipped below.
      entry = entry.substr(0, entry.find(']') + 1);
    } else if (entry.find(':') == entry.rfind(':')) {
      entry = entry.substr(0, entry.find(':'));  // "host:port"; an IPv6 address has several colons
    }
    while (entry.starts_with(".")) entry.remove_prefix(1);
    const std::string name = bare_host(entry);
    if (name.empty()) continue;
    if (host == name) return true;
    if (host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

// "*" stands for any run of characters; letter case does not count.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // `star` is the last "*" seen and `resume` the text position where its run currently ends. On a
  // mismatch the run grows by one character and matching restarts after the star: for "*.b" and
  // "a.c.b" the first dot fails at "c", the second succeeds. Going back to the last star is
  // enough, since earlier ones can keep their shortest run.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && ascii_lower(pattern[p]) == ascii_lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// ProxyOverride: entries separated by ";" (or spaces), "*" wildcards, and
// "<local>" for host names without a dot.
bool bypassed_by_override(const std::string& host, std::string_view override_list) {
  for (const std::string_view entry : split(override_list, "; ")) {
    if (ascii_lower_text(entry) == "<local>") {
      // An IPv6 address has no dot either, so the colon tells it from a local name.
      if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
      continue;
    }
    if (wildcard_match(entry, host)) return true;
  }
  return false;
}

// "http://host:port/" as the variables usually hold it becomes "host:port".
std::string proxy_address(std::string_view value) {
  value = trimmed(value);
  if (ascii_lower_text(value.substr(0, 7)) == "http://") value.remove_prefix(7);
  if (const auto at = value.rfind('@'); at != std::string_view::npos) value.remove_prefix(at + 1);
  while (value.ends_with("/")) value.remove_suffix(1);
  return std::string(value);
}

// ProxyServer holds one proxy for every scheme, or "scheme=address" pairs.
std::optional<std::string> user_proxy_for(const std::string& scheme, std::string_view proxy_server) {
  // The first entry without a scheme is only kept in reserve, because a later pair may fit better:
  // "p:1;https=q:2" gives q:2 for https and p:1 for http. `scheme` must be in lower case to match.
  std::optional<std::string> shared;
  for (const std::string_view entry : split(proxy_server, "; ")) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (!shared) shared = proxy_address(entry);
      continue;
    }
    if (ascii_lower_text(trimmed(entry.substr(0, equals))) == scheme)
      return proxy_address(entry.substr(equals + 1));
  }
  return shared;
}

}  // namespace

std::optional<std::string> choose_proxy(const HttpUrl& url, const ProxyEnvironment& environment,
                                        const std::optional<UserProxySettings>& user_settings) {
  const std::string host = bare_host(url.host);
  if (environment.no_proxy && excluded_by_no_proxy(host, *environment.no_proxy)) return std::nullopt;
  const auto& by_scheme = url.scheme == "https" ? environment.https_proxy : environment.http_proxy;
  if (by_scheme) return proxy_address(*by_scheme);
  if (environment.all_proxy) return proxy_address(*environment.all_proxy);
  if (!user_settings) return std::nullopt;
  auto proxy = user_proxy_for(url.scheme, user_settings->proxy_server);
  if (!proxy || proxy->empty()) return std::nullopt;
  // The override list belongs to the user's settings, so it has no say over a proxy from the
  // environment.
  if (bypassed_by_override(host, user_settings->proxy_override)) return std::nullopt;
  return proxy;
}

}  // namespace corvelle::platform
