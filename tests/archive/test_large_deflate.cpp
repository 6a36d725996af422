// Deflate entries too large to decode whole take the streaming decoder. A
// stream it refuses is decoded again by zlib to name the fault: the writer
// must still see each byte once, in order, and the text must be zlib's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "archive/zip_archive.h"
#include "test_support.h"
#include "zip_builder.h"

namespace corvelle::archive::testing {
namespace {

// Text-like and random stretches mixed, about 9 MiB: several dynamic blocks.
const std::string kLarge = [] {
  std::mt19937 random(7);
  std::string data;
  while (data.size() < (9u << 20)) {
    for (int i = 0; i < 200; ++i)
      data += "record " + std::to_string(random() % 5000) + " of the level data\n";
    for (int i = 0; i < 4096; ++i) data += static_cast<char>(random() & 0xff);
  }
  return data;
}();

// What zlib answers for a raw Deflate stream: its message, or empty when it
// decodes to the end.
std::string zlib_message(const std::string& stream) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string out(1u << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int code = Z_OK;
  while (code == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    code = inflate(&z, Z_NO_FLUSH);
    if (code == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  std::string message = code == Z_DATA_ERROR && z.msg != nullptr ? z.msg : "";
  inflateEnd(&z);
  return message;
}

struct ReadOutcome {
  Status status;
  std::string written;
};

ReadOutcome read_entry(const std::string& stored, std::uint64_t declared_size) {
  TempDir dir;
  BuilderEntry entry{.name = "pack.dat",
                     .content = kLarge,
                     .stored = stored,
                     .method = 8,
                     .uncompressed_size = declared_size};
  auto archive = open_bytes(dir, build_zip({entry}));
  if (!archive) return {fail(archive.error()), {}};
  ReadOutcome outcome;
  outcome.status = (*archive)->read_entry(0, [&outcome](std::span<const std::byte> chunk) -> Status {
    outcome.written.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  });
  return outcome;
}

bool is_prefix_of_large(const std::string& written) {
  return kLarge.compare(0, written.size(), written) == 0;
}

TEST(LargeDeflateEntry, DecodesToTheOriginal) {
  const ReadOutcome outcome = read_entry(raw_deflate(kLarge), kLarge.size());
  ASSERT_TRUE(outcome.status) << outcome.status.error();
  EXPECT_TRUE(outcome.written == kLarge);
}

TEST(LargeDeflateEntry, DamageInTheMiddleGivesZlibsTextAndEachByteOnce) {
  const std::string deflated = raw_deflate(kLarge);
  // Zeroed bytes past the middle, at the first place where zlib refuses
  // them: the decoder meets them after several MiB of good output.
  std::string damaged;
  std::string message;
  for (std::size_t at = deflated.size() * 2 / 3; message.empty() && at + 16 < deflated.size(); at += 4099) {
    damaged = deflated;
    damaged.replace(at, 16, std::string(16, '\0'));
    message = zlib_message(damaged);
  }
  ASSERT_FALSE(message.empty()) << "the fixture must be a stream zlib refuses";

  const ReadOutcome outcome = read_entry(damaged, kLarge.size());
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.error(), "invalid Zip archive: Deflate: " + message);
  EXPECT_GT(outcome.written.size(), 4u << 20);
  EXPECT_TRUE(is_prefix_of_large(outcome.written)) << "a byte was passed on twice or out of order";
}

TEST(LargeDeflateEntry, CutShortSaysSoAndPassesOnOnlyGoodBytes) {
  const std::string deflated = raw_deflate(kLarge);
  const ReadOutcome outcome = read_entry(deflated.substr(0, deflated.size() * 3 / 4), kLarge.size());
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.error(), "invalid Zip archive: Compressed data ends too early");
  EXPECT_TRUE(is_prefix_of_large(outcome.written));
}

}  // namespace
}  // namespace corvelle::archive::testing
