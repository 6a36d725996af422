// Ranged fetching: joining ranges, reading Content-Range and multipart
// bodies, and whole fetches against the range server.
#include "ranges/range_fetch.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ranges/byte_ranges.h"
#include "ranges/content_range.h"
#include "ranges/multipart_byteranges.h"
#include "support/range_server.h"

namespace corvelle::ranges {
namespace {

using corvelle::testing::RangeServer;
using corvelle::testing::RangeSupport;
using corvelle::testing::ScheduledChange;
using corvelle::testing::ServedFile;

// The ranges as given and as merge_ranges must return them. The order of `out` counts, since the
// lists are compared element by element.
struct MergeCase {
  const char* title;
  std::vector<ByteRange> in;
  std::vector<ByteRange> out;
  // GoogleTest finds this by argument lookup and prints the title for a failing case, not the
  // struct's raw bytes.
  friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.title; }
};

// The cases below sit right at this limit: a distance of exactly kGap keeps two ranges apart, one
// byte less joins them.
constexpr std::uint64_t kGap = 64 * 1024;

// Distance runs from one range's end to the next one's start. In the second case that is kGap - 1,
// and the joined range ends at 10 + kGap - 1 + 5 = kGap + 14. In the fourth, an empty range kept
// at 0 would stretch {5, 1} to {0, 6}. In the last, the distance 0 is not below a gap of 0, yet
// touching ranges still join.
const MergeCase kMerges[] = {
    {"apart by exactly the gap stay apart", {{0, 10}, {10 + kGap, 5}}, {{0, 10}, {10 + kGap, 5}}},
    {"closer than the gap join", {{0, 10}, {10 + kGap - 1, 5}}, {{0, kGap + 14}}},
    {"unsorted, overlapping and contained", {{500, 100}, {0, 10}, {520, 10}, {550, 200}}, {{0, 750}}},
    {"empty ranges vanish", {{0, 0}, {1 << 20, 0}, {5, 1}}, {{5, 1}}},
    {"touching ranges join even without a gap", {{0, 10}, {10, 10}}, {{0, 20}}},
};

class MergeRanges : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRanges, JoinsNeighboursCloserThanTheGap) {
  // The title picks the gap: a case whose title holds "without a gap" runs with 0, so rewording
  // that title changes what is tested.
  const bool without_gap = std::string_view(GetParam().title).find("without a gap") != std::string_view::npos;
  EXPECT_EQ(merge_ranges(GetParam().in, without_gap ? 0 : kGap), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeRanges, ::testing::ValuesIn(kMerges));

TEST(RangeHeader, ListsInclusiveOffsets) {
  const std::vector<ByteRange> ranges = {{0, 1}, {100, 50}};
  // The last offset is offset + length - 1: {0, 1} gives 0-0 and {100, 50} gives 100-149.
  EXPECT_EQ(range_header_value(ranges), "bytes=0-0,100-149");
}

TEST(ContentRange, ReadsTheFormsThatServeAndRefusesTheRest) {
  const auto plain = parse_content_range("bytes 10-19/100");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->first, 10u);
  EXPECT_EQ(plain->length(), 10u);
  EXPECT_EQ(plain->complete_length, 100u);
  EXPECT_FALSE(parse_content_range("bytes 0-9/*")->complete_length);
  // In order: no range given, last before first, last offset equal to the complete length (99 is
  // the highest that fits 100), a unit other than bytes, no complete length, no first offset, and
  // a range of 2^64 bytes, whose length would wrap to 0 in 64 bits.
  for (const char* bad : {"bytes */100", "bytes 9-0/100", "bytes 0-100/100", "items 0-1/2", "bytes 0-1",
                          "bytes -1/2", "bytes 0-18446744073709551615/*"})
    EXPECT_FALSE(parse_content_range(bad)) << bad;
}

TEST(ByterangesBoundary, QuotedOrNotAndOnlyForThatType) {
  EXPECT_EQ(byteranges_boundary("multipart/byteranges; boundary=THIS_STRING_SEPARATES"),
            "THIS_STRING_SEPARATES");
  // The type and the parameter's name match in any case, another parameter may come first, and the
  // quotes are not part of the boundary.
  EXPECT_EQ(byteranges_boundary("Multipart/ByteRanges;charset=x; Boundary=\"a b\""), "a b");
  EXPECT_FALSE(byteranges_boundary("application/zip"));
  EXPECT_FALSE(byteranges_boundary("multipart/byteranges"));
}

// Collects what a multipart body delivers, fed in pieces of `piece` bytes.
Result<std::map<std::uint64_t, std::string>> read_multipart(const std::string& body, std::size_t piece,
                                                            bool* complete = nullptr) {
  MultipartByteranges reader("SEP");
  std::map<std::uint64_t, std::string> parts;
  std::uint64_t next = 0;
  auto sink = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
    // Bytes that carry on where the last call stopped belong to the same part; any other offset
    // opens a new entry. Fed byte by byte, offsets 2, 3, 4 and 5 all land under key 2, and 10
    // starts the next. Two parts that touch would therefore show as one.
    if (parts.empty() || offset != next) parts[offset];
    auto& text = std::prev(parts.upper_bound(offset))->second;
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    next = offset + bytes.size();
    return {};
  };
  // `piece` must not be zero, or `at` would never advance.
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string chunk = body.substr(at, piece);
    TRY(reader.feed(std::as_bytes(std::span(chunk)), sink));
  }
  // Written only when every piece was accepted; after an error the caller's flag keeps its old
  // value.
  if (complete) *complete = reader.complete();
  return parts;
}

// Beyond plain parts this holds a preamble, an epilogue, spaces after a delimiter and a field name
// in lower case, all of which the reader must accept.
const std::string kTwoParts =
    "a preamble to ignore\r\n--SEP\r\nContent-Type: application/zip\r\nContent-Range: bytes 2-5/20\r\n\r\n"
    "--SE\r\n--SEP  \r\ncontent-range: bytes 10-11/20\r\n\r\nXY\r\n--SEP--\r\nepilogue";

TEST(MultipartByteranges, DeliversEachPartAtItsOffsetHoweverTheBodyIsCut) {
  // One byte at a time cuts inside every delimiter and field, 7 cuts at uneven places, and the
  // full size feeds the body whole.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, kTwoParts.size()}) {
    bool complete = false;
    const auto parts = read_multipart(kTwoParts, piece, &complete);
    ASSERT_TRUE(parts) << parts.error();
    // The first part's data looks like a delimiter; its length says it is data.
    EXPECT_EQ(*parts, (std::map<std::uint64_t, std::string>{{2, "--SE"}, {10, "XY"}})) << piece;
    EXPECT_TRUE(complete);
  }
}

TEST(MultipartByteranges, APartWithoutContentRangeOrDisagreeingLengthsIsRefused) {
  EXPECT_FALSE(read_multipart("--SEP\r\nContent-Type: x\r\n\r\nab\r\n--SEP--", 4));
  // Each part is well formed alone, but one says the file has 9 bytes and the other 10, so they
  // cannot describe the same file.
  EXPECT_FALSE(
      read_multipart("--SEP\r\nContent-Range: bytes 0-1/9\r\n\r\nab\r\n--SEP\r\n"
                     "Content-Range: bytes 3-4/10\r\n\r\ncd\r\n--SEP--",
                     4));
  // Starts as true so that the false below must come from the reader. The first 90 bytes stop one
  // short of the end of the first part's blank line: a body cut there is no error to feed(), and
  // only complete() tells.
  bool complete = true;
  ASSERT_TRUE(read_multipart(kTwoParts.substr(0, 90), 5, &complete));
  EXPECT_FALSE(complete);
}

// A file of noise, served with an entity tag.
std::string noise(std::size_t size) {
  // A fixed seed gives the same bytes on every run.
  std::mt19937 generator(3);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(generator());
  return text;
}

class RangeFetchTest : public ::testing::Test {
 protected:
  void SetUp() override { m_server.set_file({m_body, "\"v1\"", ""}); }

  // Fetches the end and then `ranges`, collecting the bytes into a copy of
  // the file's length ('\0' where nothing came).
  Result<RangeOutcome> fetch(const std::vector<ByteRange>& ranges, RangeFetchSettings settings = {}) {
    RangeFetch fetcher(m_server.url(), settings);
    // Sized before the fetch because the sink writes at offsets and never grows the copy;
    // refilling it also clears what an earlier fetch left.
    m_copy.assign(m_body.size(), '\0');
    auto sink = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
      std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(m_copy.data()) + offset);
      return {};
    };
    const auto tail = TRY(fetcher.fetch_tail(1000, sink));
    // Without a usable end the ranges are not asked for, and the caller sees the fallback as an
    // outcome, not an error.
    if (tail == RangeOutcome::FallBackToFull) return tail;
    // EXPECT, since ASSERT returns nothing and cannot stand in a function with a result.
    EXPECT_EQ(fetcher.file_size(), m_body.size());
    return fetcher.fetch(ranges, sink);
  }
  void expect_fetched(const std::vector<ByteRange>& ranges) {
    for (const auto& range : ranges)
      EXPECT_EQ(m_copy.substr(range.offset, range.length), m_body.substr(range.offset, range.length))
          << range.offset;
  }

  std::string m_body = noise(1 << 20);
  std::string m_copy;
  RangeServer m_server;
};

TEST_F(RangeFetchTest, SeveralRangesInOneRequestReadFromParts) {
  // The last two ranges are 99 bytes apart and go out as one, 700000-700100, so four ranges become
  // three parts.
  const std::vector<ByteRange> ranges = {{100, 10}, {300000, 5000}, {700000, 1}, {700100, 1}};
  ASSERT_EQ(fetch(ranges), RangeOutcome::Fetched);
  expect_fetched(ranges);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "bytes=-1000");
  EXPECT_EQ(requests[1].range, "bytes=100-109,300000-304999,700000-700100");
  EXPECT_EQ(requests[1].if_range, "\"v1\"");
  // The noise does not compress and is not padded: parts and the end only.
  EXPECT_LT(m_server.body_bytes_sent(), 1000u + 5000 + 200 + 600);
}

TEST_F(RangeFetchTest, SplitsRequestsAtTheirRangeLimit) {
  std::vector<ByteRange> ranges;
  for (std::uint64_t i = 0; i < 5; ++i) ranges.push_back({i * 100000, 10});
  RangeFetchSettings settings;
  settings.max_ranges_per_request = 2;
  ASSERT_EQ(fetch(ranges, settings), RangeOutcome::Fetched);
  expect_fetched(ranges);
  // The end, then five ranges as 2, 2 and 1. They lie too far apart to be joined, which would
  // lower the count.
  EXPECT_EQ(m_server.requests().size(), 1u + 3u);
}

TEST_F(RangeFetchTest, AServerWithoutValidatorOrRangesOrWithAChangedFileMeansTheWholeFile) {
  m_server.set_file({m_body, "", ""});
  EXPECT_EQ(fetch({{0, 10}}), RangeOutcome::FallBackToFull);
  // If-Range needs a strong validator, so a weak tag counts as none.
  m_server.set_file({m_body, "W/\"weak\"", ""});
  EXPECT_EQ(fetch({{0, 10}}), RangeOutcome::FallBackToFull);
  m_server.set_file({m_body, "\"v1\"", ""});
  m_server.set_range_support(RangeSupport::Ignored);
  EXPECT_EQ(fetch({{0, 10}}), RangeOutcome::FallBackToFull);
  // Ranges must work again here, or the last case would fall back for the previous case's reason.
  m_server.set_range_support(RangeSupport::Honoured);
  // Request numbers count from 0 over the server's whole life: the next fetch's end is number
  // size(), and the change comes with the one after it. The end thus yields "v1", which no longer
  // matches when the ranges are asked for.
  m_server.schedule({m_server.requests().size() + 1, ServedFile{m_body + "x", "\"v2\"", ""}, std::nullopt});
  EXPECT_EQ(fetch({{0, 10}}), RangeOutcome::FallBackToFull);
}

TEST_F(RangeFetchTest, LastModifiedServesWhenThereIsNoEntityTag) {
  m_server.set_file({m_body, "", "Tue, 15 Nov 1994 08:12:31 GMT"});
  ASSERT_EQ(fetch({{5, 5}}), RangeOutcome::Fetched);
  expect_fetched({{5, 5}});
  // The last request is the one for the ranges; it sends the date back exactly as the server gave
  // it.
  EXPECT_EQ(m_server.requests().back().if_range, "Tue, 15 Nov 1994 08:12:31 GMT");
}

}  // namespace
}  // namespace corvelle::ranges
