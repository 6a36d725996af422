/*
 * Parses http and https URLs into their parts, resolves redirect locations against a parsed URL,
 * and looks up response headers. Both URL functions first run their input through
 * standard_url_text. parse_http_url also builds a normalised text, and resolve_location relies on
 * its shape: "//" after the scheme and a slash at the start of the path. The resolved location is
 * plain text, so it must be parsed in turn before its host or port can be used.
 */
#include "platform/http_url.h"

#include <charconv>

#include "platform/ascii_text.h"
#include "platform/internal/url_text.h"

namespace corvelle::platform {
namespace {

bool is_scheme_char(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme's length, or 0 when `text` does not start with "scheme:".
std::size_t scheme_length(std::string_view text) {
  // Only the characters up to the colon are judged, so "localhost:8080/x" yields 9 and
  // parse_http_url then refuses "localhost" as a scheme.
  std::size_t i = 0;
  while (i < text.size() && is_scheme_char(text[i], i == 0)) ++i;
  return (i > 0 && i < text.size() && text[i] == ':') ? i : 0;
}

// The error carries a URL only when the caller passes one, which parse_http_url does just for a
// scheme other than http or https.
tl::unexpected<HttpError> builder_error(std::string url = {}) {
  return tl::unexpected(HttpError{HttpFailure::Builder, std::move(url), {}});
}

}  // namespace

tl::expected<HttpUrl, HttpError> parse_http_url(std::string_view written) {
  const std::string standard = standard_url_text(written);
  const std::string_view text = standard;
  for (const char c : text) {
    // The cast keeps bytes above 0x7F from counting as negative, and so as control characters,
    // where char is signed.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return builder_error();
  }
  const std::size_t scheme_end = scheme_length(text);
  if (scheme_end == 0) return builder_error();
  HttpUrl url;
  url.scheme = ascii_lower_text(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 1);
  if (url.scheme != "http" && url.scheme != "https") return builder_error(std::string(text));
  if (!rest.starts_with("//")) return builder_error();
  rest.remove_prefix(2);

  // A query or fragment can follow the host directly. With none of the three characters present,
  // everything left is the authority and the path starts out empty.
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // Credentials in the URL are not sent; the host is what follows them.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port_text;
  // Brackets come first because an IPv6 address holds colons of its own: "[::1]:8080" gives host
  // "[::1]", brackets kept, and port text "8080".
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return builder_error();
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) return builder_error();
    if (!after.empty()) port_text = after.substr(1);
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
  }
  if (host.empty() || host == "[]") return builder_error();
  url.host = ascii_lower_text(host);
  url.port = url.scheme == "https" ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (error != std::errc() || end != port_text.data() + port_text.size() || value > 65535)
      return builder_error();
    url.port = static_cast<std::uint16_t>(value);
  }

  const std::size_t fragment = rest.find('#');
  std::string path(rest.substr(0, fragment));
  // Covers both an empty path and a bare query: "?q=1" becomes "/?q=1".
  if (!path.starts_with("/")) path.insert(0, "/");
  url.path_and_query = path;
  url.text = url.scheme + "://" + url.host + (port_text.empty() ? "" : ":" + std::string(port_text)) + path +
             (fragment == std::string_view::npos ? "" : std::string(rest.substr(fragment)));
  return url;
}

std::string resolve_location(const HttpUrl& base, std::string_view written_location) {
  const std::string standard = standard_url_text(written_location);
  const std::string_view location = standard;
  if (scheme_length(location) != 0) return std::string(location);
  // Both searches succeed because parse_http_url put "//" after the scheme and a slash after the
  // authority.
  const std::size_t authority_start = base.text.find("//") + 2;
  const std::size_t path_start = base.text.find('/', authority_start);
  const std::string origin = base.text.substr(0, path_start);
  // Tested before the single slash, or "//cdn/x" would be taken for a path on the same host.
  if (location.starts_with("//")) return base.scheme + ":" + std::string(location);
  if (location.starts_with("/")) return origin + std::string(location);
  // The query is cut off so that a slash inside it is not mistaken for a folder: base "/a/b?x=/c"
  // with location "d" resolves to "/a/d".
  const std::string path = base.path_and_query.substr(0, base.path_and_query.find('?'));
  if (location.empty()) return origin + base.path_and_query;
  if (location.starts_with("?")) return origin + path + std::string(location);
  if (location.starts_with("#")) return origin + base.path_and_query + std::string(location);
  return origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
}

}  // namespace corvelle::platform

namespace corvelle::platform {

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  const std::string wanted = ascii_lower_text(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower_text(key) != wanted) continue;
    const auto first = value.find_first_not_of(" \t");
    // A header that is present but blank gives an empty string, distinct from nullopt for an
    // absent one.
    if (first == std::string::npos) return std::string();
    const auto last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
  }
  return std::nullopt;
}

}  // namespace corvelle::platform
