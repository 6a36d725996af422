// multipart/byteranges bodies as real servers send them, and the forms RFC
// 2046 and RFC 9110 allow beside them. The answers of nginx, Apache and
// lighttpd in answers/ were captured from Debian's servers by
// capture_peer_answers.py; the file they served names each 16-byte line's
// own offset, so every delivered byte can be checked at its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ranges/byte_ranges.h"
#include "ranges/multipart_byteranges.h"
#include "support/files.h"

namespace corvelle::ranges {
namespace {

using corvelle::testing::read_file;

constexpr std::uint64_t kServedSize = 64 * 1024;

char served_byte(std::uint64_t offset) {
  char line[24];
  std::snprintf(line, sizeof line, "%015llu\n", static_cast<unsigned long long>(offset / 16 * 16));
  return line[offset % 16];
}

struct Delivered {
  std::vector<ByteRange> ranges;
  bool bytes_right = true;
  bool complete = false;
};

// Feeds `body` in pieces of `piece` bytes; an error when the reader refuses it.
Result<Delivered> read_body(const std::string& boundary, const std::string& body, std::size_t piece,
                            PartCheck check = {}, bool pattern = true) {
  MultipartByteranges reader(boundary, std::move(check));
  Delivered delivered;
  auto sink = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
    delivered.ranges.push_back({offset, bytes.size()});
    for (std::size_t i = 0; i < bytes.size() && pattern; ++i)
      delivered.bytes_right = delivered.bytes_right && static_cast<char>(bytes[i]) == served_byte(offset + i);
    return {};
  };
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string chunk = body.substr(at, piece);
    TRY(reader.feed(std::as_bytes(std::span(chunk)), sink));
  }
  delivered.complete = reader.complete();
  return delivered;
}

struct CapturedAnswer {
  const char* file;
  std::vector<ByteRange> parts;  // what the body holds, merged
  friend void PrintTo(const CapturedAnswer& c, std::ostream* os) { *os << c.file; }
};

const std::vector<ByteRange> kInOrder = {{0, 100}, {4096, 4096}, {60000, 16}};
const std::vector<ByteRange> kOutOfOrder = {{0, 100}, {4096, 16}, {60000, 16}};
const std::vector<ByteRange> kOverlapping = {{0, 150}, {1000, 100}};

std::vector<ByteRange> every_5000(std::size_t count) {
  std::vector<ByteRange> ranges;
  for (std::size_t i = 0; i < count; ++i) ranges.push_back({i * 5000, 16});
  return ranges;
}

const CapturedAnswer kCaptured[] = {
    // "\r\n--BOUNDARY" first; Content-Type then Content-Range.
    {"nginx-in-order.http", kInOrder},
    {"nginx-out-of-order.http", kOutOfOrder},
    {"nginx-overlapping.http", kOverlapping},  // each asked range its own part
    {"nginx-twelve.http", every_5000(12)},
    // "Content-type" and "Content-range" in that letter case.
    {"apache-in-order.http", kInOrder},
    {"apache-out-of-order.http", kOutOfOrder},
    {"apache-overlapping.http", kOverlapping},  // overlapping ranges merged into one part
    {"apache-twelve.http", every_5000(12)},
    // "--BOUNDARY" at the body's first byte: no preamble, no line end before it.
    {"lighttpd-in-order.http", kInOrder},
    {"lighttpd-out-of-order.http", kOutOfOrder},
    {"lighttpd-overlapping.http", kOverlapping},
    // Parts for the first ten ranges only, and a proper end: its cap.
    {"lighttpd-twelve.http", every_5000(10)},
};

class CapturedAnswers : public ::testing::TestWithParam<CapturedAnswer> {};

TEST_P(CapturedAnswers, DeliverEveryPartAtItsOffset) {
  const std::string answer = read_file(std::string(CORVELLE_RANGE_ANSWERS) + "/" + GetParam().file);
  const auto head_end = answer.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << "answer missing";
  const std::string head = answer.substr(0, head_end);
  ASSERT_TRUE(head.starts_with("HTTP/1.1 206 ")) << head;
  const auto type_at = head.find("Content-Type: ");
  ASSERT_NE(type_at, std::string::npos);
  const auto boundary =
      byteranges_boundary(head.substr(type_at + 14, head.find("\r\n", type_at) - type_at - 14));
  ASSERT_TRUE(boundary);
  const std::string body = answer.substr(head_end + 4);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1460}, body.size()}) {
    const auto delivered = read_body(*boundary, body, piece);
    ASSERT_TRUE(delivered) << delivered.error() << " in pieces of " << piece;
    EXPECT_TRUE(delivered->complete);
    EXPECT_TRUE(delivered->bytes_right);
    EXPECT_EQ(merge_ranges(delivered->ranges, 0), GetParam().parts) << "in pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, CapturedAnswers, ::testing::ValuesIn(kCaptured));

// Bodies that RFC 2046 framing allows, and some it does not; "SEP" is the
// boundary, and the part data is the served file's.
std::string part(std::uint64_t first, std::uint64_t last, const std::string& fields = "") {
  std::string data;
  for (std::uint64_t at = first; at <= last; ++at) data += served_byte(at);
  return fields + "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
         "/65536\r\n\r\n" + data;
}

struct FramingCase {
  const char* title;
  std::string body;
  bool accepted;
  std::vector<ByteRange> parts;
  friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.title; }
};

const FramingCase kFraming[] = {
    {"a preamble that names the boundary mid-line",
     "x--SEP\r\nnot yet\r\n--SEP\r\n" + part(16, 31) + "\r\n--SEP--\r\n",
     true,
     {{16, 16}}},
    {"transport padding after each boundary, fields in any case and order",
     "--SEP \t\r\n" + part(0, 3, "X-Other: 1\r\ncontent-TYPE: a/b\r\n") + "\r\n--SEP\t\r\n" + part(32, 35) +
         "\r\n--SEP-- \r\nan epilogue",
     true,
     {{0, 4}, {32, 4}}},
    {"a delimiter without its line end after a part",
     "--SEP\r\n" + part(0, 3) + "--SEP\r\n" + part(32, 35) + "\r\n--SEP--",
     false,
     {}},
    {"text between a part's data and the next delimiter",
     "--SEP\r\n" + part(0, 3) + "junk\r\n--SEP\r\n" + part(32, 35) + "\r\n--SEP--",
     false,
     {}},
    {"a part without Content-Range", "--SEP\r\nContent-Type: a/b\r\n\r\nab\r\n--SEP--", false, {}},
    {"parts that disagree on the file's length",
     "--SEP\r\n" + part(0, 1) + "\r\n--SEP\r\nContent-Range: bytes 2-3/9\r\n\r\n00\r\n--SEP--",
     false,
     {}},
    {"a boundary followed by more than padding", "--SEPX\r\n" + part(0, 1) + "\r\n--SEP--", false, {}},
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, FollowsTheDelimitersAndLengths) {
  for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, GetParam().body.size()}) {
    const auto delivered = read_body("SEP", GetParam().body, piece);
    EXPECT_EQ(static_cast<bool>(delivered), GetParam().accepted) << "in pieces of " << piece;
    if (!delivered || !GetParam().accepted) continue;
    EXPECT_TRUE(delivered->complete);
    EXPECT_TRUE(delivered->bytes_right);
    EXPECT_EQ(merge_ranges(delivered->ranges, 0), GetParam().parts);
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, Framing, ::testing::ValuesIn(kFraming));

TEST(MultipartParts, EachPartMeetsTheCheckBeforeItsData) {
  const std::string body = "--SEP\r\n" + part(0, 3) + "\r\n--SEP\r\n" + part(100, 103) + "\r\n--SEP--";
  std::vector<std::uint64_t> checked;
  auto only_the_first = [&](const ContentRange& range) -> Status {
    checked.push_back(range.first);
    if (range.first != 0) return fail("not asked for");
    return {};
  };
  const auto delivered = read_body("SEP", body, 3, only_the_first);
  ASSERT_FALSE(delivered);
  EXPECT_EQ(delivered.error(), "not asked for");
  EXPECT_EQ(checked, (std::vector<std::uint64_t>{0, 100}));
}

TEST(MultipartParts, ABodyCutShortIsNotComplete) {
  const std::string body = "--SEP\r\n" + part(0, 3) + "\r\n--SEP\r\n" + part(100, 103);
  const auto delivered = read_body("SEP", body, 4);
  ASSERT_TRUE(delivered) << delivered.error();
  EXPECT_FALSE(delivered->complete);
  EXPECT_EQ(merge_ranges(delivered->ranges, 0), (std::vector<ByteRange>{{0, 4}, {100, 4}}));
}

}  // namespace
}  // namespace corvelle::ranges
