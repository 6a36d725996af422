#pragma once
// Byte ranges of a remote file and how they are asked for: neighbours closer
// than a gap are joined (one request header line and one part header cost
// more than a few dozen kilobytes that nobody needs), and the header value
// lists several ranges at once.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvelle::ranges {

// Ranges closer than this are fetched as one.
inline constexpr std::uint64_t kMergeGap = 64 * 1024;

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  std::uint64_t end() const { return offset + length; }
  bool operator==(const ByteRange&) const = default;
};

// Sorted by offset; empty ranges dropped; ranges that overlap, touch or lie
// less than `gap` bytes apart joined into one.
std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges, std::uint64_t gap = kMergeGap);

// "bytes=FIRST-LAST,FIRST-LAST" (inclusive offsets) for non-empty ranges.
std::string range_header_value(std::span<const ByteRange> ranges);

// Whether every byte of `wanted` lies in one of `covered` (any order, any overlap).
bool ranges_cover(std::vector<ByteRange> covered, std::span<const ByteRange> wanted);

// The bytes of `wanted` that none of `covered` holds, sorted, as few ranges as
// they make.
std::vector<ByteRange> ranges_missing(std::vector<ByteRange> wanted, std::vector<ByteRange> covered);

// Ranges no longer than `piece` (which is not 0), in the same order.
std::vector<ByteRange> split_ranges(std::span<const ByteRange> ranges, std::uint64_t piece);

}  // namespace corvelle::ranges
