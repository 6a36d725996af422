/*
 * Rewrites http and https URLs, and references without a scheme, into one encoded form. The input
 * is first trimmed and freed of tabs and line breaks, then its scheme decides the route. The
 * authority is copied unchanged, while path, query and fragment are percent-encoded by their own
 * rules. A URL with another scheme gets only the first cleaning.
 */
#include "platform/internal/url_text.h"

#include <cctype>

#include "platform/hex_text.h"

namespace corvelle::platform {
namespace {

bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

enum class Component { Path, Query, Fragment };

// The percent-encode sets of the WHATWG URL standard for special schemes.
bool must_encode(unsigned char c, Component component) {
  // Bytes above 0x7E are encoded one by one, so a UTF-8 "é" becomes %C3%A9. "%" is not in the set,
  // which leaves existing escapes such as %20 as they are.
  if (c < 0x20 || c > 0x7E || c == ' ' || c == '"' || c == '<' || c == '>') return true;
  switch (component) {
    case Component::Path:
      return c == '`' || c == '{' || c == '}';
    case Component::Query:
      return c == '\'';
    case Component::Fragment:
      return c == '`';
  }
  return false;
}

void append_encoded(std::string& out, std::string_view part, Component component) {
  for (const char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    // Tested before the encode set, and for the path only: a backslash in a query or fragment is
    // copied as it is.
    if (component == Component::Path && c == '\\') {
      out += '/';
    } else if (must_encode(c, component)) {
      out += '%';
      append_hex_byte(out, c, HexCase::Upper);
    } else {
      out += ch;
    }
  }
}

std::string trimmed_without_tabs_and_newlines(std::string_view text) {
  while (!text.empty() && is_c0_control_or_space(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && is_c0_control_or_space(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!is_tab_or_newline(c)) out += c;
  }
  return out;
}

// The scheme in lower case when `text` starts with one ("http:"), else empty.
std::string leading_scheme(std::string_view text) {
  std::string scheme;
  for (const char c : text) {
    if (c == ':') return scheme;
    // Digits and "+-." count only after a first letter. A "/", "?" or "#" before the colon ends
    // the search, so "page?x:1" has no scheme.
    const bool allowed = std::isalpha(static_cast<unsigned char>(c)) ||
                         (!scheme.empty() &&
                          (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!allowed) return {};
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return {};
}

// Path, query and fragment of `rest` (which starts at the path), encoded.
void append_path_query_fragment(std::string& out, std::string_view rest) {
  // The fragment is cut off first, so that a "?" after "#" stays part of it and starts no query.
  const auto fragment_start = rest.find('#');
  const std::string_view before_fragment = rest.substr(0, fragment_start);
  const auto query_start = before_fragment.find('?');
  append_encoded(out, before_fragment.substr(0, query_start), Component::Path);
  if (query_start != std::string_view::npos) {
    out += '?';
    append_encoded(out, before_fragment.substr(query_start + 1), Component::Query);
  }
  if (fragment_start != std::string_view::npos) {
    out += '#';
    append_encoded(out, rest.substr(fragment_start + 1), Component::Fragment);
  }
}

bool is_slash(char c) { return c == '/' || c == '\\'; }

// `rest` starts at the authority, after its slashes.
std::string with_authority(std::string prefix, std::string_view rest) {
  const std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  prefix += authority;
  rest.remove_prefix(authority.size());
  append_path_query_fragment(prefix, rest);
  return prefix;
}

}  // namespace

std::string standard_url_text(std::string_view text) {
  const std::string input = trimmed_without_tabs_and_newlines(text);
  std::string_view rest(input);
  const std::string scheme = leading_scheme(input);
  if (scheme.empty()) {
    // "//host/x" names a host but no scheme; a single slash starts a plain path.
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
      while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
      return with_authority("//", rest);
    }
    std::string out;
    append_path_query_fragment(out, rest);
    return out;
  }
  if (scheme != "http" && scheme != "https") return input;
  rest.remove_prefix(scheme.size() + 1);
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  return with_authority(scheme + "://", rest);
}

}  // namespace corvelle::platform
