// Opening and reading single entries: every method decodes, and every way an
// entry can be unreadable gives its own text.
#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_archive.h"
#include "test_support.h"
#include "zip_builder.h"

namespace corvelle::archive::testing {
namespace {

// Roughly 1 MB of text: 40,000 lines of about 26 bytes, with numbers that run from 0 to 976 and
// start again. That compresses well, yet leaves a stream long enough to be cut in half or to
// overrun a small declared size. It must stay above the case tables, since globals in one source
// file are initialised from top to bottom.
const std::string kText = [] {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i % 977) + " of the game data\n";
  return text;
}();

// One way of storing kText. The method number goes into the headers and compress makes the bytes
// that match it, so the two must agree. GoogleTest finds PrintTo by argument lookup and shows the
// label instead of dumping the struct's bytes.
struct MethodCase {
  const char* label;
  std::uint16_t method;
  std::string (*compress)(std::string_view);
  friend void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.label; }
};

std::string as_is(std::string_view data) { return std::string(data); }
// Compresses the two halves separately and joins the results. A decoder that stops at the end of
// the first frame would return only half the text, so this case holds it to going on while input
// remains.
std::string two_zstd_frames(std::string_view data) {
  const auto half = data.size() / 2;
  return zstd_compress(data.substr(0, half)) + zstd_compress(data.substr(half));
}

// Labels become part of the test names, so they must be unique and made of letters, digits or
// underscores. Method 93 appears twice, as one frame and as two.
const MethodCase kMethodCases[] = {
    {"Stored", 0, as_is},
    {"Deflate", 8, raw_deflate},
    {"Zstandard", 93, zstd_compress},
    {"ZstandardTwoFrames", 93, two_zstd_frames},
    {"Xz", 95, xz_compress},
};

class MethodTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodTest, DecodesToTheOriginal) {
  const MethodCase& c = GetParam();
  // Declared before the archive, so it is destroyed after it: the folder outlives the object that
  // reads from it.
  TempDir dir;
  BuilderEntry entry{.name = "data.txt", .content = kText, .stored = c.compress(kText), .method = c.method};
  auto archive = open_bytes(dir, build_zip({entry}));
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_TRUE((*archive)->check_entry(0));
  auto data = read_all(**archive, 0);
  ASSERT_TRUE(data) << data.error();
  // Compares inside EXPECT_TRUE because EXPECT_EQ would print both megabyte strings on a mismatch.
  EXPECT_TRUE(*data == kText);
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::ValuesIn(kMethodCases),
                         [](const auto& test) { return std::string(test.param.label); });

// Where a fault first shows. With kCheck, check_entry already refuses the entry; with kRead,
// check_entry accepts it and only read_entry fails.
enum class Stage { kCheck, kRead };

// A damaged entry, the stage that notices it and the complete error text. The text is compared
// whole, so the prefix counts too: a checksum mismatch has none, while the others name the archive
// as invalid or unsupported.
struct EntryErrorCase {
  const char* label;
  BuilderEntry entry;
  Stage stage;
  std::string expected;
  friend void PrintTo(const EntryErrorCase& c, std::ostream* os) { *os << c.label; }
};

// Encryption is recognised in three ways that share one text: flag bit 0, flag bit 6 (value 64),
// and method 99 with its extra field while no flag is set. A new case needs the right stage as
// well as the right text, since the test also checks that kRead faults get past check_entry.
std::vector<EntryErrorCase> entry_error_cases() {
  // Intact streams made once and shared. Cases with a wrong size or checksum store them whole, so
  // the data itself decodes; the cut-short cases store only the first half.
  const std::string deflated = raw_deflate(kText);
  const std::string zstd = zstd_compress(kText);
  const std::string xz = xz_compress(kText);
  // The size cases sit on both sides of the true length: 1000 or 10 bytes declared for about 1 MB
  // is too small, while kText.size() + 1 is too large by a single byte and shows only once the
  // stream has ended.
  return {
      {"TraditionalEncryption",
       {.name = "a", .content = "x", .flags = 1},
       Stage::kCheck,
       "unsupported Zip archive: Password required to decrypt file"},
      {"StrongEncryptionBit6",
       {.name = "a", .content = "x", .flags = 1 << 6},
       Stage::kCheck,
       "unsupported Zip archive: Password required to decrypt file"},
      {"AesMethod99",
       {.name = "a",
        .content = "x",
        .method = 99,
        .central_extra = extra_field(0x9901,
                                     "\x02\x00"
                                     "AE\x03\x08\x00")},
       Stage::kCheck,
       "unsupported Zip archive: Password required to decrypt file"},
      {"ImplodedMethod6",
       {.name = "a", .content = "x", .method = 6},
       Stage::kCheck,
       "unsupported Zip archive: Compression method not supported"},
      {"PpmdMethod98",
       {.name = "a", .content = "x", .method = 98},
       Stage::kCheck,
       "unsupported Zip archive: Compression method not supported"},
      {"BadLocalSignature",
       {.name = "a", .content = "x", .local_signature = 0x08074b50},
       Stage::kCheck,
       "invalid Zip archive: Invalid local file header"},
      {"LocalExtraPushesDataPastDirectory",
       {.name = "a", .content = "x", .local_extra_size = 4},
       Stage::kCheck,
       "invalid Zip archive: Entry data lies past the central directory"},
      {"CrcMismatch",
       {.name = "a", .content = kText, .stored = deflated, .method = 8, .crc = 0x12345678},
       Stage::kRead,
       "Invalid checksum"},
      {"CrcMismatchStored", {.name = "a", .content = "hello", .crc = 0}, Stage::kRead, "Invalid checksum"},
      {"DeflateLongerThanDeclared",
       {.name = "a", .content = kText, .stored = deflated, .method = 8, .uncompressed_size = 1000},
       Stage::kRead,
       "invalid Zip archive: Entry data is larger than its declared size"},
      {"DeflateShorterThanDeclared",
       {.name = "a",
        .content = kText,
        .stored = deflated,
        .method = 8,
        .uncompressed_size = kText.size() + 1},
       Stage::kRead,
       "invalid Zip archive: Entry data is smaller than its declared size"},
      {"XzLongerThanDeclared",
       {.name = "a", .content = kText, .stored = xz, .method = 95, .uncompressed_size = 10},
       Stage::kRead,
       "invalid Zip archive: Entry data is larger than its declared size"},
      {"StoredSizesDiffer",
       {.name = "a", .content = "hello", .uncompressed_size = 4},
       Stage::kRead,
       "invalid Zip archive: Stored entry sizes differ"},
      {"ZstdCutShort",
       {.name = "a", .content = kText, .stored = zstd.substr(0, zstd.size() / 2), .method = 93},
       Stage::kRead,
       "invalid Zip archive: Compressed data ends too early"},
      {"XzCutShort",
       {.name = "a", .content = kText, .stored = xz.substr(0, xz.size() / 2), .method = 95},
       Stage::kRead,
       "invalid Zip archive: Compressed data ends too early"},
      {"ZstdGarbage",
       {.name = "a", .content = kText, .stored = "not a zstd frame", .method = 93},
       Stage::kRead,
       "invalid Zip archive: Zstandard: Unknown frame descriptor"},
      {"XzGarbage",
       {.name = "a", .content = kText, .stored = "not an xz stream", .method = 95},
       Stage::kRead,
       "invalid Zip archive: XZ: not an xz stream"},
      {"Bzip2Garbage",
       {.name = "a", .content = kText, .stored = "not a bzip2 stream", .method = 12},
       Stage::kRead,
       "invalid Zip archive: BZIP2: not a bzip2 stream"},
      {"LzmaHeaderWrongPropertiesSize",
       {.name = "a", .content = kText, .stored = std::string("\x09\x14\x04\x00", 4) + "props", .method = 14},
       Stage::kRead,
       "invalid Zip archive: Invalid LZMA properties header"},
      {"DeflateBadBlockType",
       {.name = "a", .content = kText, .stored = "\xff\xff\xff", .method = 8},
       Stage::kRead,
       "invalid Zip archive: Deflate: invalid block type"},
      {"DeflateCutShort",
       {.name = "a", .content = kText, .stored = deflated.substr(0, deflated.size() / 2), .method = 8},
       Stage::kRead,
       "invalid Zip archive: Compressed data ends too early"},
  };
}

class EntryErrorTest : public ::testing::TestWithParam<EntryErrorCase> {};

TEST_P(EntryErrorTest, FailsWithItsText) {
  const EntryErrorCase& c = GetParam();
  TempDir dir;
  auto archive = open_bytes(dir, build_zip({c.entry}));
  // Opening has to succeed for every case here, because the damage concerns a single entry. Faults
  // that refuse the whole archive belong with the tests for opening.
  ASSERT_TRUE(archive) << archive.error();
  auto checked = (*archive)->check_entry(0);
  if (c.stage == Stage::kCheck) {
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), c.expected);
  } else {
    // A kRead case that fails here has been caught earlier than its table row says.
    ASSERT_TRUE(checked) << checked.error();
  }
  // Reading checks the same things first.
  auto data = read_all(**archive, 0);
  // Runs for both stages, so a kCheck case must give the same text from read_entry as it gave from
  // check_entry.
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error(), c.expected);
}

// ValuesIn copies the cases, so they outlive the temporary vector the function returns.
INSTANTIATE_TEST_SUITE_P(EntryErrors, EntryErrorTest, ::testing::ValuesIn(entry_error_cases()),
                         [](const auto& test) { return std::string(test.param.label); });

// A header that declares fewer bytes than the stream expands to gets no more
// than it declared to the writer, whether the entry is decoded whole or in
// chunks.
TEST(EntryRead, LyingSizeNeverReachesTheWriter) {
  // 64 MiB of zeros, which Deflate shrinks about a thousandfold, so the stored stream stays small
  // while its output is far larger than either declared size.
  const std::string bomb(64u << 20, '\0');
  const std::string deflated = raw_deflate(bomb);
  // 1000 bytes and 5 MiB stand for the two ways of decoding; both lie well below the real 64 MiB,
  // so both must end in the same error.
  for (const std::uint64_t declared : {std::uint64_t{1000}, std::uint64_t{5u << 20}}) {
    TempDir dir;
    BuilderEntry entry{
        .name = "a", .content = bomb, .stored = deflated, .method = 8, .uncompressed_size = declared};
    auto archive = open_bytes(dir, build_zip({entry}));
    ASSERT_TRUE(archive) << archive.error();
    std::uint64_t written = 0;
    auto status = (*archive)->read_entry(0, [&written](std::span<const std::byte> chunk) -> Status {
      written += chunk.size();
      return {};
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "invalid Zip archive: Entry data is larger than its declared size");
    // An upper bound, not an exact count: the reader may refuse before it passes anything on, so 0
    // is fine, but 1001 bytes for a declared 1000 would fail.
    EXPECT_LE(written, declared);
  }
}

TEST(EntryRead, WriterErrorStopsTheCopy) {
  TempDir dir;
  // The entry itself is valid, so the writer is the only possible source of an error.
  BuilderEntry entry{.name = "a", .content = kText, .stored = raw_deflate(kText), .method = 8};
  auto archive = open_bytes(dir, build_zip({entry}));
  ASSERT_TRUE(archive) << archive.error();
  int calls = 0;
  auto status = (*archive)->read_entry(0, [&calls](std::span<const std::byte>) -> Status {
    ++calls;
    // The writer's text must come back unchanged, without a prefix that would blame the archive
    // for a full disk.
    return fail("No space left on device (os error 28)");
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "No space left on device (os error 28)");
  // Exactly one call: the writer must be reached, and after its first failure it must not be
  // handed another chunk.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace corvelle::archive::testing
