/*
 * Parses a Content-Range value strictly, returning nothing as soon as one piece does not fit. The
 * unit is checked first, then the dash and slash split the rest into first, last and complete
 * length, and the numbers are finally checked against each other.
 */
#include "ranges/content_range.h"

#include <charconv>
#include <limits>
#include <string>

namespace corvelle::ranges {

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must consume the whole text, so "12x" fails, as does a number too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
  value = trimmed(value);
  // The unit is case-insensitive.
  if (value.size() < 6) return std::nullopt;
  std::string unit(value.substr(0, 6));
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (unit != "bytes ") return std::nullopt;
  // Trimming again tolerates extra blanks between the unit and the numbers.
  const std::string_view range = trimmed(value.substr(6));
  const auto dash = range.find('-');
  const auto slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = number(range.substr(0, dash));
  // In "0-99/200" the dash is at 1 and the slash at 4, which leaves the two characters "99".
  const auto last = number(range.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  // No file has a byte at 2^64 - 1 that a length could still count.
  if (*last == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  ContentRange parsed{*first, *last, std::nullopt};
  const std::string_view complete = range.substr(slash + 1);
  if (complete != "*") {
    parsed.complete_length = number(complete);
    // `last` is inclusive, so "0-99/100" is accepted and "0-100/100" is not.
    if (!parsed.complete_length || *last >= *parsed.complete_length) return std::nullopt;
  }
  return parsed;
}

}  // namespace corvelle::ranges
