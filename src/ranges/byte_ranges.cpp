/*
 * Does arithmetic on half-open byte ranges: joining, subtracting, testing coverage, cutting up and
 * formatting them. Coverage and subtraction first pass their input through merge_ranges with a gap
 * of 0, and rely on its sorted, disjoint result.
 */
#include "ranges/byte_ranges.h"

#include <algorithm>

namespace corvelle::ranges {

std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges, std::uint64_t gap) {
  std::erase_if(ranges, [](const ByteRange& range) { return range.length == 0; });
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    // The first test catches overlap and touching, so the unsigned subtraction in the second
    // cannot wrap. With a gap of 10, a range ending at 100 absorbs one starting at 109 but not one
    // at 110.
    if (!merged.empty() &&
        (range.offset <= merged.back().end() || range.offset - merged.back().end() < gap)) {
      ByteRange& last = merged.back();
      // The larger end wins because the new range may lie wholly inside the last one.
      last.length = std::max(last.end(), range.end()) - last.offset;
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

std::string range_header_value(std::span<const ByteRange> ranges) {
  std::string value = "bytes=";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) value += ',';
    value += std::to_string(ranges[i].offset) + "-" + std::to_string(ranges[i].end() - 1);
  }
  return value;
}

bool ranges_cover(std::vector<ByteRange> covered, std::span<const ByteRange> wanted) {
  const std::vector<ByteRange> joined = merge_ranges(std::move(covered), 0);
  return std::all_of(wanted.begin(), wanted.end(), [&](const ByteRange& range) {
    if (range.length == 0) return true;
    // Looking for a single piece is enough, since touching pieces are already joined: {0,50} and
    // {50,50} became {0,100}, which holds {40,20}.
    return std::any_of(joined.begin(), joined.end(), [&](const ByteRange& piece) {
      return piece.offset <= range.offset && range.end() <= piece.end();
    });
  });
}

std::vector<ByteRange> ranges_missing(std::vector<ByteRange> wanted, std::vector<ByteRange> covered) {
  const std::vector<ByteRange> have = merge_ranges(std::move(covered), 0);
  std::vector<ByteRange> missing;
  for (const ByteRange& range : merge_ranges(std::move(wanted), 0)) {
    // `at` is the first byte not yet accounted for. Wanted {0,100} with {20,10} and {50,20} held
    // gives {0,20}, {30,20} and, after the loop, {70,30}.
    std::uint64_t at = range.offset;
    for (const ByteRange& piece : have) {
      if (piece.end() <= at) continue;
      if (piece.offset >= range.end()) break;
      if (piece.offset > at) missing.push_back({at, piece.offset - at});
      at = std::max(at, piece.end());
    }
    if (at < range.end()) missing.push_back({at, range.end() - at});
  }
  return missing;
}

std::vector<ByteRange> split_ranges(std::span<const ByteRange> ranges, std::uint64_t piece) {
  std::vector<ByteRange> pieces;
  for (const ByteRange& range : ranges) {
    // Each range is cut separately, with the remainder last: {10,25} in pieces of 10 becomes
    // {10,10}, {20,10}, {30,5}.
    for (std::uint64_t at = range.offset; at < range.end(); at += piece)
      pieces.push_back({at, std::min(piece, range.end() - at)});
  }
  return pieces;
}

}  // namespace corvelle::ranges
