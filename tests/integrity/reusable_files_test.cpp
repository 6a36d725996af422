// What an update may take from the installed release: only files equal in
// the new release and still as installed on disk.
#include "release/internal/reusable_files.h"

#include <sys/stat.h>

#include "integrity_fixture.h"
#include "library/file_index.h"

namespace corvelle::integrity::testing {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::read_file;
using corvelle::testing::write_file;

using release::installed_files_to_reuse;
using release::link_or_copy;
using release::ReleaseFile;
using ReusableFiles = IntegrityTest;

// Builds a new release from index records, then changes one condition at a time, so each false in
// the answer has a single cause.
TEST_F(ReusableFiles, OnlyFilesEqualInTheNewReleaseAndUntouchedOnDiskServe) {
  const auto index = library::load_file_index("demo").value().value();
  auto record = [&](const std::string& path) {
    for (const auto& file : index.files)
      if (file.path == path) return ReleaseFile{file.path, file.size, file.crc32};
    // A path the index does not list gets size 0 and crc32 0 instead of stopping the test here.
    return ReleaseFile{path, 0, 0};
  };
  std::string a = read_file(file("data/a.txt"));
  // Flipping one bit keeps the length the same, so a check of sizes alone would miss this change.
  a[0] = static_cast<char>(a[0] ^ 0x20);
  write_file(file("data/a.txt"), a);  // the player's change
  ReleaseFile changed_in_release = record("levels/l1.dat");
  // The file on disk still matches the index; the changed checksum makes the new release's content
  // differ.
  changed_in_release.crc32 ^= 1;
  ReleaseFile renamed = record("data/b.txt");
  // Size and checksum stay those of data/b.txt, but the index has no data/b2.txt. The expected
  // false means files are matched by path, not by content.
  renamed.relative = "data/b2.txt";

  const std::vector<ReleaseFile> new_release = {record("run.sh"), record("data/a.txt"),
                                                record("data/big.pak"), changed_in_release, renamed};
  // The answer is parallel to new_release: run.sh and data/big.pak give true, the three altered
  // entries false.
  EXPECT_EQ(installed_files_to_reuse(game(), index, new_release),
            (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(ReusableFiles, AReusedFileIsTheSameFileLinkedIntoStaging) {
  const fs::path staged = m_scratch.path() / "staging" / "data" / "big.pak";
  ASSERT_TRUE(link_or_copy(file("data/big.pak"), staged));
  struct stat installed {};
  struct stat linked {};
  ASSERT_EQ(::stat(file("data/big.pak").c_str(), &installed), 0);
  ASSERT_EQ(::stat(staged.c_str(), &linked), 0);
  // Equal inode numbers tell a hard link from a copy, which would have the right bytes but an
  // inode of its own.
  EXPECT_EQ(installed.st_ino, linked.st_ino);
  EXPECT_EQ(read_file(staged), m_files[2].second);
}

}  // namespace
}  // namespace corvelle::integrity::testing
