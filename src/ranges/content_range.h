#pragma once
// The Content-Range field of a 206 answer or of one part of a multipart one:
// "bytes FIRST-LAST/COMPLETE", COMPLETE being "*" when the server does not say.
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvelle::ranges {

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::optional<std::uint64_t> complete_length;

  std::uint64_t length() const { return last - first + 1; }
};

// Nothing for any other form (another unit, "bytes */N", LAST before FIRST,
// LAST at or past a stated complete length).
std::optional<ContentRange> parse_content_range(std::string_view value);

}  // namespace corvelle::ranges
