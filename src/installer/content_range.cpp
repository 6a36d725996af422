/*
 * Cuts the header at its first dash and first slash and converts the pieces strictly, giving a
 * range only when its numbers agree with each other.
 */
#include "installer/content_range.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace corvelle::installer {

namespace {

// The whole text must be one unsigned number: blanks, signs, trailing characters and overflow give
// nothing.
std::optional<std::uint64_t> number_at(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ContentRange> parse_content_range(const std::optional<std::string>& header) {
  if (!header || !header->starts_with("bytes ")) return std::nullopt;
  const std::string_view range = std::string_view(*header).substr(6);
  const auto dash = range.find('-');
  const auto slash = range.find('/');
  // A slash before the dash would make the length `slash - dash - 1` wrap around.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = number_at(range.substr(0, dash));
  const auto last = number_at(range.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange parsed{*first, *last, std::nullopt};
  const std::string_view total_text = range.substr(slash + 1);
  if (total_text == "*") return parsed;
  parsed.total = number_at(total_text);
  // `last` is inclusive, so for a total of 1234 the highest valid value is 1233.
  if (!parsed.total || *last >= *parsed.total) return std::nullopt;
  return parsed;
}

}  // namespace corvelle::installer
