// The table of contents read from an archive's last bytes alone, as the
// installer fetches them before the rest: the same entries as a reader of
// the whole file, or the offset from which more bytes are needed.
#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_archive.h"
#include "archive/zip_errors.h"
#include "test_support.h"
#include "zip_builder.h"

namespace corvelle::archive::testing {
namespace {

ZipTail tail_of(std::string_view archive, std::uint64_t length) {
  ZipTail tail;
  tail.archive_size = archive.size();
  tail.offset = archive.size() - length;
  const auto bytes = std::as_bytes(std::span(archive.data(), archive.size())).subspan(tail.offset);
  tail.bytes.assign(bytes.begin(), bytes.end());
  return tail;
}

// Many entries with long names: a central directory larger than the last
// 64 KiB that hold the end record and its longest comment.
std::vector<BuilderEntry> many_entries() {
  std::vector<BuilderEntry> entries;
  for (int i = 0; i < 600; ++i)
    entries.push_back({.name = "Game/data/" + std::string(200, 'a' + i % 26) + std::to_string(i) + ".pak",
                       .content = "entry " + std::to_string(i)});
  return entries;
}

struct TailCase {
  const char* label;
  std::string archive;
  friend void PrintTo(const TailCase& c, std::ostream* os) { *os << c.label; }
};

class TailTest : public ::testing::TestWithParam<TailCase> {};

// Start from the last 64 KiB + 22 bytes, grow the tail to what is asked,
// and end with the directory a reader of the whole file finds.
TEST_P(TailTest, GrowsToTheDirectoryAndAgreesWithTheWholeFile) {
  const TailCase& c = GetParam();
  TempDir dir;
  auto whole = open_bytes(dir, c.archive);
  ASSERT_TRUE(whole) << whole.error();

  std::uint64_t length = std::min<std::uint64_t>(c.archive.size(), 65557);
  std::optional<ZipDirectory> directory;
  int fetches = 0;
  while (!directory) {
    ASSERT_LT(++fetches, 4);
    auto reading = read_directory_from_tail(tail_of(c.archive, length));
    ASSERT_TRUE(reading) << reading.error();
    if (reading->directory) {
      directory = std::move(reading->directory);
    } else {
      ASSERT_LT(reading->needed_from, c.archive.size() - length);
      length = c.archive.size() - reading->needed_from;
    }
  }
  ASSERT_EQ(directory->entries.size(), (*whole)->entry_count());
  for (std::size_t i = 0; i < directory->entries.size(); ++i) {
    EXPECT_EQ(directory->entries[i].info.name, (*whole)->entry(i).name);
    EXPECT_EQ(directory->entries[i].info.crc32, (*whole)->entry(i).crc32);
    EXPECT_EQ(directory->entries[i].local_header_offset, (*whole)->record(i).local_header_offset);
    EXPECT_EQ(directory->entries[i].data_limit, (*whole)->record(i).data_limit);
  }

  // The file opened with that directory reads the same data.
  const auto file = dir.path() / "fixture.zip";
  auto opened =
      ZipArchive::open_with_directory(file, std::make_shared<const ZipDirectory>(std::move(*directory)));
  ASSERT_TRUE(opened) << opened.error();
  for (std::size_t i = 0; i < (*opened)->entry_count(); ++i)
    EXPECT_EQ(read_all(**opened, i), read_all(**whole, i));
}

std::vector<TailCase> tail_cases() {
  std::string small = build_zip({{.name = "Game/Game.exe", .content = "run"}, {.name = "Game/readme.txt"}});
  std::string large = build_zip(many_entries());
  std::string zip64 = build_zip(many_entries(), {.zip64_end = true});
  std::string padded = build_zip({{.name = "big.pak", .content = std::string(200000, 'x')}, {.name = "b"}});
  return {
      {"SmallArchiveWhollyInTheFirstTail", small},
      {"DirectoryLargerThanTheFirstTail", large},
      {"Zip64EndRecordsAndALargeDirectory", zip64},
      {"LargeDataBeforeASmallDirectory", padded},
  };
}

INSTANTIATE_TEST_SUITE_P(Tail, TailTest, ::testing::ValuesIn(tail_cases()),
                         [](const auto& test_case) { return std::string(test_case.param.label); });

TEST(TailDirectory, AnArchiveWithoutEndRecordFailsAsTheWholeFileWould) {
  const std::string not_zip = std::string(100000, 'h');
  auto reading = read_directory_from_tail(tail_of(not_zip, 65557));
  ASSERT_FALSE(reading);
  EXPECT_EQ(reading.error(), kNoEndOfCentralDirectory);
}

TEST(TailDirectory, ATailShorterThanTheEndRecordsSearchAsksForThatMuch) {
  const std::string archive = build_zip({{.name = "big.pak", .content = std::string(100000, 'x')}});
  auto reading = read_directory_from_tail(tail_of(archive, 1000));
  ASSERT_TRUE(reading) << reading.error();
  EXPECT_FALSE(reading->directory);
  EXPECT_EQ(reading->needed_from, archive.size() - 65557);
}

// The archive's length in a tail is the server's word (its Content-Range).
// An end record that claims a directory of a petabyte before a 64 KiB tail
// asks for the bytes where that directory would begin; it does not make
// room for a petabyte first.
TEST(TailDirectory, AClaimedHugeDirectoryIsAskedForNotAllocated) {
  constexpr std::uint64_t kClaimedDirectory = 1ull << 50;
  constexpr std::uint64_t kTailLength = 65557;
  constexpr std::uint64_t kArchiveSize = kClaimedDirectory + kTailLength;
  // ZIP64 end record (56 bytes), its locator (20), the classic end record (22).
  constexpr std::uint64_t kZip64EndAt = kArchiveSize - 22 - 20 - 56;
  constexpr std::uint64_t kDirectoryAt = kZip64EndAt - kClaimedDirectory;
  std::string records;
  const auto put = [&records](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) records.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
  put(1, 8), put(1, 8), put(kClaimedDirectory, 8), put(kDirectoryAt, 8);
  put(0x07064b50, 4), put(0, 4), put(kZip64EndAt, 8), put(1, 4);
  put(0x06054b50, 4), put(0, 4), put(0xFFFF, 2), put(0xFFFF, 2), put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4),
      put(0, 2);

  ZipTail tail;
  tail.archive_size = kArchiveSize;
  tail.offset = kArchiveSize - kTailLength;
  tail.bytes.resize(kTailLength - records.size());
  for (const char c : records) tail.bytes.push_back(static_cast<std::byte>(c));

  auto reading = read_directory_from_tail(tail);
  ASSERT_TRUE(reading) << reading.error();
  EXPECT_FALSE(reading->directory);
  EXPECT_EQ(reading->needed_from, kDirectoryAt);
}

}  // namespace
}  // namespace corvelle::archive::testing
