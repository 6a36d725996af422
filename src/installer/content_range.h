#pragma once
// The Content-Range of a 206 answer: "bytes FIRST-LAST/TOTAL", where TOTAL
// may be "*" when the server does not know the file's length.
#include <cstdint>
#include <optional>
#include <string>

namespace corvelle::installer {

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
};

// Nothing for a missing header or any other form, a range that ends before
// it begins, or one that ends past the total among them.
std::optional<ContentRange> parse_content_range(const std::optional<std::string>& header);

}  // namespace corvelle::installer
