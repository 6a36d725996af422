// Deflate64 streams made by hand, for what sets the format apart from Deflate
// and for each way a stream can be bad. 7-Zip's own Deflate64 archives are
// read in test_tool_archives.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "archive/zip_archive.h"
#include "test_support.h"
#include "zip_builder.h"

namespace corvelle::archive::testing {
namespace {

constexpr std::uint16_t kDeflate64 = 9;

void fixed_block_header(BitWriter& out, bool last) {
  out.bits(last ? 1 : 0, 1);
  out.bits(1, 2);
}

void stored_block(BitWriter& out, bool last, std::string_view data) {
  out.bits(last ? 1 : 0, 1);
  out.bits(0, 2);
  out.align();
  out.bits(static_cast<std::uint32_t>(data.size()), 16);
  out.bits(static_cast<std::uint32_t>(~data.size() & 0xFFFF), 16);
  for (const char c : data) out.bits(static_cast<unsigned char>(c), 8);
}

Result<std::string> decode(std::string_view stream, std::uint64_t declared_size) {
  TempDir dir;
  BuilderEntry entry{
      .name = "d64", .stored = std::string(stream), .method = kDeflate64, .uncompressed_size = declared_size};
  auto archive = open_bytes(dir, build_zip({entry}));
  if (!archive) return fail(archive.error());
  std::string out;
  auto status = (*archive)->read_entry(0, [&out](std::span<const std::byte> chunk) -> Status {
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  });
  // The builder wrote the CRC of empty content; only the bytes matter here.
  if (!status && status.error() != "Invalid checksum") return fail(status.error());
  return out;
}

// Length symbol 285 carries 16 extra bits in Deflate64 (it is a fixed 258 in
// Deflate): 'a' then a match of 1,000 at distance 1.
TEST(Deflate64, LengthSymbol285TakesSixteenExtraBits) {
  BitWriter out;
  fixed_block_header(out, true);
  out.fixed_symbol('a');
  out.fixed_symbol(285);
  out.bits(1000 - 3, 16);
  out.code(0, 5);  // distance symbol 0: distance 1
  out.fixed_symbol(256);
  auto data = decode(out.finish(), 1001);
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(*data, std::string(1001, 'a'));
}

// Distance symbols 30 and 31 reach 32,769 to 65,536 bytes back.
TEST(Deflate64, DistanceSymbols30And31ReachTheLargeWindow) {
  std::string history(65536, '\0');
  for (std::size_t i = 0; i < history.size(); ++i)
    history[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  BitWriter out;
  stored_block(out, false, history.substr(0, 60000));
  stored_block(out, false, history.substr(60000));
  fixed_block_header(out, true);
  out.fixed_symbol(257);  // length 3
  out.code(30, 5);
  out.bits(0, 14);        // distance 32,769
  out.fixed_symbol(258);  // length 4
  out.code(31, 5);
  out.bits(16383, 14);  // distance 65,536
  out.fixed_symbol(256);
  const std::string first = history.substr(history.size() - 32769, 3);
  const std::string after_first = history + first;
  const std::string second = after_first.substr(after_first.size() - 65536, 4);
  auto data = decode(out.finish(), history.size() + 7);
  ASSERT_TRUE(data) << data.error();
  EXPECT_TRUE(*data == history + first + second);
}

struct BadStreamCase {
  const char* label;
  std::string stream;
  const char* expected;
  friend void PrintTo(const BadStreamCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<BadStreamCase> bad_stream_cases() {
  std::vector<BadStreamCase> cases;
  {
    BitWriter out;
    out.bits(1, 1);
    out.bits(3, 2);
    cases.push_back(
        {"ReservedBlockType", out.finish(), "invalid Zip archive: Deflate64: invalid block type"});
  }
  {
    BitWriter out;
    out.bits(1, 1);
    out.bits(0, 2);
    out.align();
    out.bits(5, 16);
    out.bits(5, 16);
    cases.push_back({"StoredLengthComplementWrong", out.finish() + "abcde",
                     "invalid Zip archive: Deflate64: stored block length does not match its complement"});
  }
  {
    BitWriter out;
    fixed_block_header(out, true);
    out.fixed_symbol('a');
    out.fixed_symbol(257);
    out.code(1, 5);  // distance 2, one byte written so far
    out.fixed_symbol(256);
    cases.push_back(
        {"DistanceBeforeStart", out.finish(), "invalid Zip archive: Deflate64: distance too far back"});
  }
  {
    BitWriter out;
    fixed_block_header(out, true);
    out.fixed_symbol(286);
    cases.push_back(
        {"LengthSymbol286", out.finish(), "invalid Zip archive: Deflate64: invalid literal/length symbol"});
  }
  {
    BitWriter out;
    fixed_block_header(out, true);
    out.fixed_symbol('a');
    out.fixed_symbol('b');
    cases.push_back(
        {"NoEndOfBlock", out.finish().substr(0, 2), "invalid Zip archive: Compressed data ends too early"});
  }
  {
    BitWriter out;
    out.bits(0, 1);
    out.bits(0, 2);
    out.align();
    out.bits(0, 16);
    out.bits(0xFFFF, 16);
    cases.push_back({"NoFinalBlock", out.finish(), "invalid Zip archive: Compressed data ends too early"});
  }
  // Dynamic headers: HLIT 0 (257 codes), HDIST 0 (1 code), HCLEN 0 (4
  // code length codes, for symbols 16, 17, 18 and 0).
  auto dynamic_header = [](BitWriter& out, int len16, int len17, int len18, int len0) {
    out.bits(1, 1);
    out.bits(2, 2);
    out.bits(0, 5);
    out.bits(0, 5);
    out.bits(0, 4);
    for (int len : {len16, len17, len18, len0}) out.bits(len, 3);
  };
  {
    BitWriter out;
    dynamic_header(out, 1, 0, 0, 0);
    cases.push_back({"IncompleteCodeLengthCode", out.finish(),
                     "invalid Zip archive: Deflate64: invalid code lengths set"});
  }
  {
    BitWriter out;
    dynamic_header(out, 1, 1, 1, 0);
    cases.push_back({"OversubscribedCodeLengthCode", out.finish(),
                     "invalid Zip archive: Deflate64: invalid code lengths set"});
  }
  {
    BitWriter out;
    dynamic_header(out, 1, 0, 0, 1);  // symbol 0 is code 0, symbol 16 is code 1
    out.code(1, 1);
    out.bits(0, 2);
    cases.push_back({"RepeatWithNothingBefore", out.finish(),
                     "invalid Zip archive: Deflate64: repeat of a length with no previous length"});
  }
  {
    BitWriter out;
    dynamic_header(out, 0, 0, 1, 1);  // symbol 0 is code 0, symbol 18 is code 1
    out.code(1, 1);
    out.bits(127, 7);  // 138 zeros
    out.code(1, 1);
    out.bits(109, 7);  // 120 zeros: 258 lengths, all zero
    cases.push_back(
        {"NoEndOfBlockCode", out.finish(), "invalid Zip archive: Deflate64: missing end-of-block code"});
  }
  {
    BitWriter out;
    dynamic_header(out, 0, 0, 1, 1);
    out.code(1, 1);
    out.bits(127, 7);
    out.code(1, 1);
    out.bits(127, 7);  // 276 lengths where 258 were announced
    cases.push_back(
        {"RepeatPastTheEnd", out.finish(), "invalid Zip archive: Deflate64: too many code lengths"});
  }
  // Dynamic headers whose code length code gives symbols 0, 1, 2 and 18 two
  // bits each (codes 00, 01, 10, 11): enough to write any table below.
  auto two_bit_code_length_header = [](BitWriter& out, int extra_lengths, int extra_distances) {
    out.bits(1, 1);
    out.bits(2, 2);
    out.bits(extra_lengths, 5);
    out.bits(extra_distances, 5);
    out.bits(14, 4);  // 18 code length code lengths, in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
    for (int len : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) out.bits(len, 3);
  };
  auto length_one = [](BitWriter& out) { out.code(1, 2); };
  auto length_two = [](BitWriter& out) { out.code(2, 2); };
  auto zeros = [](BitWriter& out, int count) {
    while (count > 0) {
      const int run = std::min(count, 138);
      out.code(3, 2);
      out.bits(run - 11, 7);
      count -= run;
    }
  };
  {
    BitWriter out;
    out.bits(1, 1);
    out.bits(2, 2);
    out.bits(30, 5);  // 287 literal/length codes, one more than there are
    out.bits(0, 5);
    out.bits(0, 4);
    cases.push_back(
        {"LengthCountPast286", out.finish(), "invalid Zip archive: Deflate64: too many length symbols"});
  }
  {
    // A code length code with no codes at all: no bit pattern decodes.
    BitWriter out;
    dynamic_header(out, 0, 0, 0, 0);
    out.bits(0, 16);
    cases.push_back(
        {"EmptyCodeLengthCode", out.finish(), "invalid Zip archive: Deflate64: invalid code length code"});
  }
  {
    // Three literal/length codes of one bit.
    BitWriter out;
    two_bit_code_length_header(out, 0, 0);
    for (int i = 0; i < 3; ++i) length_one(out);
    zeros(out, 253);
    length_two(out);  // end of block
    length_one(out);  // the distance code
    cases.push_back({"OversubscribedLiteralLengthCode", out.finish(),
                     "invalid Zip archive: Deflate64: invalid literal/length code lengths"});
  }
  {
    // Literal 0 and end of block take one bit each; three distance codes of one bit.
    BitWriter out;
    two_bit_code_length_header(out, 0, 2);
    length_one(out);
    zeros(out, 255);
    length_one(out);
    for (int i = 0; i < 3; ++i) length_one(out);
    cases.push_back({"OversubscribedDistanceCode", out.finish(),
                     "invalid Zip archive: Deflate64: invalid distance code lengths"});
  }
  {
    // End of block is the only literal/length code (0); a 1 matches nothing.
    BitWriter out;
    two_bit_code_length_header(out, 0, 0);
    zeros(out, 256);
    length_one(out);
    length_one(out);
    out.bits(0xFFFF, 16);
    cases.push_back({"UnassignedLiteralLengthCode", out.finish(),
                     "invalid Zip archive: Deflate64: invalid literal/length code"});
  }
  {
    // End of block (0) and length 3 (1); distance 1 is the only distance code (0).
    BitWriter out;
    two_bit_code_length_header(out, 1, 0);
    zeros(out, 256);
    length_one(out);
    length_one(out);
    length_one(out);
    out.code(1, 1);  // length 3
    out.bits(0xFFFF, 16);
    cases.push_back(
        {"UnassignedDistanceCode", out.finish(), "invalid Zip archive: Deflate64: invalid distance code"});
  }
  return cases;
}

class Deflate64BadStreamTest : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(Deflate64BadStreamTest, FailsWithItsText) {
  auto data = decode(GetParam().stream, 1000);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(BadStreams, Deflate64BadStreamTest, ::testing::ValuesIn(bad_stream_cases()),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace corvelle::archive::testing
