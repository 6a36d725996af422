// The end record's claims (the central directory's size and place, the entry
// count) are only claims until the directory's bytes are read: an archive's
// last few hundred KiB fetched over the network, or a file of zeros behind
// its end record, must not make the reader allocate what they claim.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstring>
#include <fstream>
#include <ostream>

#include "archive/zip_archive.h"
#include "archive/zip_errors.h"
#include "test_support.h"
#include "zip_builder.h"

namespace corvelle::archive::testing {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;
// What reading a claim may add to the process's peak memory: a window of
// the directory, never the claim.
constexpr std::uint64_t kAllowedGrowth = 16 * kMiB;

// The most memory this process has held so far, in bytes.
std::uint64_t peak_resident_bytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
#endif
}

// A classic end record claiming `size` directory bytes that end right
// before it, with an entry count that the size allows.
std::string classic_end(std::uint64_t size, std::uint64_t offset) {
  return little_endian(0x06054b50, 4) + little_endian(0, 2) + little_endian(0, 2) + little_endian(1000, 2) +
         little_endian(1000, 2) + little_endian(size, 4) + little_endian(offset, 4) + little_endian(0, 2);
}

// ZIP64 end record and locator at `position`, then the classic record
// saying "see ZIP64".
std::string zip64_end(std::uint64_t size, std::uint64_t offset, std::uint64_t position) {
  return little_endian(0x06064b50, 4) + little_endian(44, 8) + little_endian(45, 2) + little_endian(45, 2) +
         little_endian(0, 4) + little_endian(0, 4) + little_endian(1000, 8) + little_endian(1000, 8) +
         little_endian(size, 8) + little_endian(offset, 8) + little_endian(0x07064b50, 4) +
         little_endian(0, 4) + little_endian(position, 8) + little_endian(1, 4) +
         little_endian(0x06054b50, 4) + little_endian(0, 2) + little_endian(0, 2) + little_endian(0xFFFF, 2) +
         little_endian(0xFFFF, 2) + little_endian(0xFFFFFFFF, 4) + little_endian(0xFFFFFFFF, 4) +
         little_endian(0, 2);
}

// The last `length` bytes of an archive of `archive_size` bytes that end
// with `end`, zeros before it.
ZipTail tail_ending_with(std::uint64_t archive_size, std::uint64_t length, const std::string& end) {
  ZipTail tail;
  tail.archive_size = archive_size;
  tail.offset = archive_size - length;
  tail.bytes.resize(length);
  std::memcpy(tail.bytes.data() + length - end.size(), end.data(), end.size());
  return tail;
}

struct TailClaim {
  const char* label;
  std::uint64_t archive_size;
  std::uint64_t directory_size;
  bool zip64;
  friend void PrintTo(const TailClaim& c, std::ostream* os) { *os << c.label; }
};

class ClaimedDirectory : public ::testing::TestWithParam<TailClaim> {};

// The first range answer of an update (256 KiB) claims a directory far
// larger than itself: the reading asks for the bytes from the directory's
// start, for the caller to weigh against its cap, and holds no more memory
// than the tail.
TEST_P(ClaimedDirectory, ATailAsksForTheClaimedDirectoryWithoutAllocatingIt) {
  const TailClaim& c = GetParam();
  constexpr std::uint64_t kTailBytes = 256 * 1024;
  const std::uint64_t records = c.zip64 ? 56 + 20 + 22 : 22;
  const std::uint64_t directory_offset = c.archive_size - records - c.directory_size;
  const std::string end = c.zip64 ? zip64_end(c.directory_size, directory_offset, c.archive_size - records)
                                  : classic_end(c.directory_size, directory_offset);
  const ZipTail tail = tail_ending_with(c.archive_size, kTailBytes, end);

  const std::uint64_t peak_before = peak_resident_bytes();
  const auto reading = read_directory_from_tail(tail);
  ASSERT_TRUE(reading) << reading.error();
  EXPECT_FALSE(reading->directory);
  EXPECT_EQ(reading->needed_from, directory_offset);
  EXPECT_LT(peak_resident_bytes(), peak_before + kAllowedGrowth);
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimedDirectory,
                         ::testing::Values(TailClaim{"ClassicEndRecord700MiBOf800MiB", 800 * kMiB, 700 * kMiB,
                                                     false},
                                           TailClaim{"Zip64EndRecordHalfOf4EiB", std::uint64_t{1} << 62,
                                                     std::uint64_t{1} << 61, true}),
                         [](const auto& test_case) { return std::string(test_case.param.label); });

// A whole file behind the claim: 800 MiB whose end record claims 700 MiB of
// directory, all zeros (a sparse file). The first header is already bad, and
// that is all the reader holds before it says so.
TEST(ClaimedDirectoryInAFile, IsReadAsFarAsItsHeadersGo) {
  TempDir dir;
  const auto file = dir.path() / "claims.zip";
  const std::uint64_t size = 800 * kMiB;
  const std::uint64_t directory_size = 700 * kMiB;
  const std::string end = classic_end(directory_size, size - 22 - directory_size);
  write_file(file, "");
  std::filesystem::resize_file(file, size - end.size());
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << end;
  }
  ASSERT_EQ(std::filesystem::file_size(file), size);

  const std::uint64_t peak_before = peak_resident_bytes();
  const auto opened = ZipArchive::open(file);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), kBadCentralHeader);
  EXPECT_LT(peak_resident_bytes(), peak_before + kAllowedGrowth);
}

}  // namespace
}  // namespace corvelle::archive::testing
