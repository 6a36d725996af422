// Deflate64 ("enhanced deflate", ZIP method 9) decoder.
//
// Format notes. Deflate64 is Deflate (RFC 1951) with three changes:
// - the window is 64 KiB instead of 32 KiB;
// - length symbol 285 means base length 3 plus 16 extra bits (lengths
//   3..65538) instead of the fixed length 258;
// - distance symbols 30 and 31 are used: base 32769 and 49153, 14 extra bits
//   each, so the fixed code has 32 five-bit distance codes.
// Everything else is Deflate: blocks with a final bit and a two-bit type
// (stored, fixed Huffman, dynamic Huffman; type 3 is invalid), bits packed
// from the least significant bit of each byte, Huffman codes packed starting
// with their most significant bit, canonical codes built from code lengths.
//
// The decoder reads as the format's definition (after zlib's puff and
// infback9), with a small lookup table in front of the canonical decoding
// for speed. Output goes into a 256 KiB ring that is handed on each time it
// fills; the 64 KiB window is always inside it. Each way the input can be
// bad has its own text.
#include "archive/internal/deflate64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

constexpr const char* kCodecName = "Deflate64";

constexpr int kMaxBits = 15;
constexpr int kMaxLengthCodes = 286;
constexpr int kMaxDistanceCodes = 32;
constexpr int kFixedLengthCodes = 288;
constexpr int kFastBits = 10;
constexpr std::size_t kRingSize = std::size_t{1} << 18;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint16_t, 32> kDistanceBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which code length code lengths are stored.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Symbol decoding outcomes below zero.
constexpr int kInputEnded = -1;
constexpr int kNoSuchCode = -2;

struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kFixedLengthCodes> symbol{};
  // Indexed by the next kFastBits input bits: symbol << 4 | code length, or 0
  // when the code is longer (or absent) and the canonical walk decides.
  std::array<std::uint16_t, 1u << kFastBits> fast{};
};

std::uint32_t reverse_bits(std::uint32_t code, int length) {
  std::uint32_t out = 0;
  for (int i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1);
  return out;
}

// Builds the decoding tables from code lengths. Returns 0 for a complete
// code, above 0 for an incomplete one and below 0 for an over-subscribed one.
int build_huffman(Huffman& h, const std::uint16_t* lengths, int n) {
  h.count.fill(0);
  h.fast.fill(0);
  for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
  if (h.count[0] == n) return 0;
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return left;
  }
  std::array<std::uint16_t, kMaxBits + 2> offsets{};
  for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);

  std::uint32_t code = 0;
  int index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    for (int k = 0; k < h.count[len]; ++k, ++code, ++index) {
      if (len > kFastBits) continue;
      const auto entry = static_cast<std::uint16_t>(h.symbol[index] << 4 | len);
      for (std::uint32_t f = reverse_bits(code, len); f < (1u << kFastBits); f += 1u << len)
        h.fast[f] = entry;
    }
    code <<= 1;
  }
  return left;
}

class Inflater64 {
 public:
  Inflater64(EntryInput& input, EntryOutput& output)
      : m_input(input), m_output(output), m_ring(std::make_unique_for_overwrite<std::byte[]>(kRingSize)) {}

  Status run();

 private:
  Status fail_with(const char* detail) { return fail(corrupt_stream_text(kCodecName, detail)); }
  Status input_ended() { return m_io_error.empty() ? fail(kTruncatedData) : fail(m_io_error); }

  bool next_chunk() {
    if (m_input.remaining() == 0) return false;
    auto chunk = m_input.next();
    if (!chunk) {
      m_io_error = chunk.error();
      return false;
    }
    m_chunk = *chunk;
    m_at = 0;
    return !m_chunk.empty();
  }
  bool add_byte() {
    if (m_at == m_chunk.size() && !next_chunk()) return false;
    m_bits |= static_cast<std::uint64_t>(m_chunk[m_at++]) << m_count;
    m_count += 8;
    return true;
  }
  void fill() {
    if (m_count <= 56 && m_chunk.size() - m_at >= 8) {
      // Whole bytes at once; the bits of the following byte that come along
      // above them are the ones it will add later, so OR-ing them is harmless.
      std::uint64_t word = 0;
      std::memcpy(&word, m_chunk.data() + m_at, sizeof word);
      const int bytes = (63 - m_count) / 8;
      m_bits |= word << m_count;
      m_at += static_cast<std::size_t>(bytes);
      m_count += bytes * 8;
      return;
    }
    while (m_count <= 56 && add_byte()) {
    }
  }
  bool need(int n) {
    while (m_count < n)
      if (!add_byte()) return false;
    return true;
  }
  std::uint32_t take(int n) {
    const auto value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << n) - 1));
    m_bits >>= n;
    m_count -= n;
    return value;
  }

  int decode(const Huffman& h);
  Status stored_block();
  Status huffman_block(const Huffman& lengths, const Huffman& distances);
  Status dynamic_tables();
  void build_fixed_tables();
  Status emit_literal(std::byte value);
  Status emit_match(std::uint32_t length, std::uint32_t distance);
  Status flush();

  EntryInput& m_input;
  EntryOutput& m_output;
  std::span<const std::byte> m_chunk;
  std::size_t m_at = 0;
  std::string m_io_error;
  std::uint64_t m_bits = 0;
  int m_count = 0;

  std::unique_ptr<std::byte[]> m_ring;
  std::size_t m_ring_at = 0;
  std::uint64_t m_total = 0;

  Huffman m_lengths;
  Huffman m_distances;
  Huffman m_fixed_lengths;
  Huffman m_fixed_distances;
  bool m_fixed_built = false;
};

int Inflater64::decode(const Huffman& h) {
  fill();
  const std::uint16_t entry = h.fast[m_bits & ((1u << kFastBits) - 1)];
  if (entry != 0 && (entry & 15) <= m_count) {
    take(entry & 15);
    return entry >> 4;
  }
  int code = 0;
  int first = 0;
  int index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    if (!need(1)) return kInputEnded;
    code |= static_cast<int>(take(1));
    const int count = h.count[len];
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return kNoSuchCode;
}

Status Inflater64::flush() {
  auto put = m_output.put(std::span<const std::byte>(m_ring.get(), m_ring_at));
  m_ring_at = 0;
  return put;
}

Status Inflater64::emit_literal(std::byte value) {
  m_ring[m_ring_at++] = value;
  ++m_total;
  if (m_ring_at == kRingSize) return flush();
  return {};
}

Status Inflater64::emit_match(std::uint32_t length, std::uint32_t distance) {
  if (distance > m_total) return fail_with("distance too far back");
  m_total += length;
  std::byte* ring = m_ring.get();
  while (length > 0) {
    const std::size_t from = (m_ring_at - distance) & (kRingSize - 1);
    const std::size_t n = std::min<std::size_t>({length, kRingSize - m_ring_at, kRingSize - from});
    if (distance >= n) {
      std::memcpy(ring + m_ring_at, ring + from, n);
    } else {
      // Overlapping copy: each byte may be one this same match just wrote.
      for (std::size_t i = 0; i < n; ++i) ring[m_ring_at + i] = ring[from + i];
    }
    m_ring_at += n;
    length -= static_cast<std::uint32_t>(n);
    if (m_ring_at == kRingSize) TRY(flush());
  }
  return {};
}

// Stored block: up to the next byte boundary is padding, then LEN and its
// ones' complement NLEN (16 bits each), then LEN bytes as they are.
Status Inflater64::stored_block() {
  take(m_count % 8);
  if (!need(32)) return input_ended();
  const std::uint32_t length = take(16);
  if ((take(16) ^ 0xFFFF) != length) return fail_with("stored block length does not match its complement");
  for (std::uint32_t i = 0; i < length; ++i) {
    if (!need(8)) return input_ended();
    TRY(emit_literal(static_cast<std::byte>(take(8))));
  }
  return {};
}

Status Inflater64::huffman_block(const Huffman& lengths, const Huffman& distances) {
  for (;;) {
    int symbol = decode(lengths);
    if (symbol == kInputEnded) return input_ended();
    if (symbol == kNoSuchCode) return fail_with("invalid literal/length code");
    if (symbol < 256) {
      TRY(emit_literal(static_cast<std::byte>(symbol)));
      continue;
    }
    if (symbol == 256) return {};
    symbol -= 257;
    if (symbol >= static_cast<int>(kLengthBase.size())) return fail_with("invalid literal/length symbol");
    if (!need(kLengthExtra[symbol])) return input_ended();
    const std::uint32_t length = kLengthBase[symbol] + take(kLengthExtra[symbol]);

    symbol = decode(distances);
    if (symbol == kInputEnded) return input_ended();
    if (symbol == kNoSuchCode) return fail_with("invalid distance code");
    if (!need(kDistanceExtra[symbol])) return input_ended();
    const std::uint32_t distance = kDistanceBase[symbol] + take(kDistanceExtra[symbol]);
    TRY(emit_match(length, distance));
  }
}

void Inflater64::build_fixed_tables() {
  std::array<std::uint16_t, kFixedLengthCodes> lengths{};
  std::fill(lengths.begin(), lengths.begin() + 144, 8);
  std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
  std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
  std::fill(lengths.begin() + 280, lengths.end(), 8);
  build_huffman(m_fixed_lengths, lengths.data(), kFixedLengthCodes);
  std::array<std::uint16_t, kMaxDistanceCodes> distances{};
  distances.fill(5);
  build_huffman(m_fixed_distances, distances.data(), kMaxDistanceCodes);
  m_fixed_built = true;
}

// Dynamic block header: HLIT (5 bits, + 257), HDIST (5 bits, + 1), HCLEN
// (4 bits, + 4), then HCLEN three-bit lengths of the code length code, then
// the literal/length and distance code lengths coded with it, where 16
// repeats the previous length 3-6 times, 17 gives 3-10 zeros and 18 gives
// 11-138 zeros. A repeat may run from the length codes into the distance
// codes. The code length code must be complete; the other two may be
// incomplete only when they hold a single code of one bit.
Status Inflater64::dynamic_tables() {
  if (!need(14)) return input_ended();
  const int length_count = static_cast<int>(take(5)) + 257;
  const int distance_count = static_cast<int>(take(5)) + 1;
  const int code_length_count = static_cast<int>(take(4)) + 4;
  if (length_count > kMaxLengthCodes) return fail_with("too many length symbols");

  std::array<std::uint16_t, kMaxLengthCodes + kMaxDistanceCodes> lengths{};
  for (int i = 0; i < code_length_count; ++i) {
    if (!need(3)) return input_ended();
    lengths[kCodeLengthOrder[i]] = static_cast<std::uint16_t>(take(3));
  }
  Huffman code_lengths;
  if (build_huffman(code_lengths, lengths.data(), 19) != 0) return fail_with("invalid code lengths set");

  lengths.fill(0);
  const int total = length_count + distance_count;
  int index = 0;
  while (index < total) {
    const int symbol = decode(code_lengths);
    if (symbol == kInputEnded) return input_ended();
    if (symbol == kNoSuchCode) return fail_with("invalid code length code");
    if (symbol < 16) {
      lengths[index++] = static_cast<std::uint16_t>(symbol);
      continue;
    }
    std::uint16_t value = 0;
    int repeat = 0;
    if (symbol == 16) {
      if (index == 0) return fail_with("repeat of a length with no previous length");
      value = lengths[index - 1];
      if (!need(2)) return input_ended();
      repeat = 3 + static_cast<int>(take(2));
    } else if (symbol == 17) {
      if (!need(3)) return input_ended();
      repeat = 3 + static_cast<int>(take(3));
    } else {
      if (!need(7)) return input_ended();
      repeat = 11 + static_cast<int>(take(7));
    }
    if (index + repeat > total) return fail_with("too many code lengths");
    while (repeat-- > 0) lengths[index++] = value;
  }
  if (lengths[256] == 0) return fail_with("missing end-of-block code");

  int err = build_huffman(m_lengths, lengths.data(), length_count);
  if (err < 0 || (err > 0 && length_count != m_lengths.count[0] + m_lengths.count[1]))
    return fail_with("invalid literal/length code lengths");
  err = build_huffman(m_distances, lengths.data() + length_count, distance_count);
  if (err < 0 || (err > 0 && distance_count != m_distances.count[0] + m_distances.count[1]))
    return fail_with("invalid distance code lengths");
  return {};
}

Status Inflater64::run() {
  bool last = false;
  while (!last) {
    if (!need(3)) return input_ended();
    last = take(1) == 1;
    const std::uint32_t type = take(2);
    Status block;
    if (type == 0) {
      block = stored_block();
    } else if (type == 1) {
      if (!m_fixed_built) build_fixed_tables();
      block = huffman_block(m_fixed_lengths, m_fixed_distances);
    } else if (type == 2) {
      block = dynamic_tables();
      if (block) block = huffman_block(m_lengths, m_distances);
    } else {
      return fail_with("invalid block type");
    }
    if (!block) return block;
  }
  return flush();
}

}  // namespace

Status inflate64(EntryInput& input, EntryOutput& output) {
  Inflater64 inflater(input, output);
  return inflater.run();
}

}  // namespace corvelle::archive
