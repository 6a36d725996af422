#pragma once
// Sums of sizes that come from outside (an archive's declared sizes, a
// server's lengths): they stop at the largest value instead of wrapping, so
// a sum that cannot fit anywhere still reads as too large.
#include <cstdint>
#include <limits>

namespace corvelle {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

}  // namespace corvelle
