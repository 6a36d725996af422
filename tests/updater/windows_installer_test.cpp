/*
 * Checks how a release's leading bytes decide its format and how a release becomes an installer
 * file on disk. The format test feeds short byte strings to the detector. The others pass bare
 * installer bytes or zip fixtures to prepare_windows_installer with a scratch folder as the
 * parent, then inspect the returned kind, file and folder, or the exact error text. Each of those
 * tests has its own ScratchFolder, so nothing left by another test can disturb the entry counts.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "updater/internal/release_format.h"
#include "updater/internal/windows_installer.h"

namespace corvelle::updater {
namespace {
using namespace testing;
namespace fs = std::filesystem;

// Counts direct children only, since directory_iterator does not descend: a subfolder adds one,
// whatever it holds.
std::size_t count_entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A release archive made by Python's zipfile at build time (make_updater_fixtures.py).
std::vector<std::byte> fixture_zip(const std::string& name) {
  return to_bytes(read_file(corvelle::testing::utf8_path(CORVELLE_UPDATER_FIXTURES) / (name + ".zip")));
}

TEST(ReleaseFormatTest, LeadingBytesTellTheFormat) {
  struct Case {
    std::string bytes;
    ReleaseFormat format;
  };
  // The ELF literal is split because E is a hex digit and would otherwise be read into the \x7f
  // escape. The near misses matter too: seven of the eight MSI bytes, or a PK00 prefix followed by
  // PK\x05\x06, must stay Unknown.
  const Case cases[] = {
      {std::string("PK\x03\x04rest", 8), ReleaseFormat::Zip},
      {std::string("PK\x05\x06", 4), ReleaseFormat::Zip},
      {std::string("PK\x07\x08", 4), ReleaseFormat::Zip},
      {std::string("PK00PK\x03\x04", 8), ReleaseFormat::Zip},
      {std::string("PK00PK\x05\x06", 8), ReleaseFormat::Unknown},
      {"MZ\x90", ReleaseFormat::Nsis},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), ReleaseFormat::Msi},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), ReleaseFormat::Unknown},
      {"\x7f"
       "ELF",
       ReleaseFormat::Elf},
      {"PK", ReleaseFormat::Unknown},
      {"", ReleaseFormat::Unknown},
      {"#!/bin/sh", ReleaseFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_release_format(to_bytes(c.bytes)), c.format) << c.bytes;
}

TEST(WindowsInstallerTest, ABareInstallerIsWrittenUnderTheReleaseName) {
  struct Case {
    std::string bytes;
    InstallerKind kind;
    const char* file_name;
  };
  const Case cases[] = {
      {"MZ pretend nsis", InstallerKind::Nsis, "Corvelle Launcher-2.0.1-installer.exe"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 pretend msi"), InstallerKind::Msi,
       "Corvelle Launcher-2.0.1-installer.msi"},
  };
  ScratchFolder temp;
  for (const auto& c : cases) {
    auto prepared = prepare_windows_installer(to_bytes(c.bytes), temp.path(), "Corvelle Launcher", "2.0.1");
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->kind, c.kind);
    EXPECT_EQ(prepared->file.filename(), c.file_name);
    EXPECT_EQ(prepared->file.parent_path(), prepared->folder);
    EXPECT_EQ(read_file(prepared->file), c.bytes);
    std::string folder_name = prepared->folder.filename().string();
    EXPECT_EQ(prepared->folder.parent_path(), temp.path());
    // The fixed part is 32 characters, so the name must be 38 long; the last six are checked for
    // their number only, not their content.
    ASSERT_EQ(folder_name.size(), std::string("Corvelle Launcher-2.0.1-updater-").size() + 6) << folder_name;
    EXPECT_TRUE(folder_name.starts_with("Corvelle Launcher-2.0.1-updater-")) << folder_name;
  }
  // Each preparation has its own folder.
  EXPECT_EQ(count_entries(temp.path()), 2u);
}

TEST(WindowsInstallerTest, AZipIsUnpackedAndItsInstallerTaken) {
  ScratchFolder temp;
  auto release = fixture_zip("with-msi");  // readme.txt, Setup.MSI, docs/x.exe
  auto prepared = prepare_windows_installer(release, temp.path(), "Corvelle Launcher", "2.0.1");
  ASSERT_TRUE(prepared) << prepared.error();
  // Msi here means that the upper-case extension was recognised and that docs/x.exe, one level
  // down, was not taken instead.
  EXPECT_EQ(prepared->kind, InstallerKind::Msi);
  EXPECT_EQ(prepared->file.filename(), "Setup.MSI");
  EXPECT_EQ(read_file(prepared->file), "msi bytes");
  // Unpacked whole, without the archive itself.
  EXPECT_EQ(read_file(prepared->folder / "docs" / "x.exe"), "deep");
  // The three are readme.txt, Setup.MSI and docs; a leftover copy of the archive would make four.
  EXPECT_EQ(count_entries(prepared->folder), 3u);
}

TEST(WindowsInstallerTest, ReleasesWithoutAnInstallerAreRefused) {
  ScratchFolder temp;
  struct Case {
    const char* what;
    std::vector<std::byte> bytes;
    const char* error;
  };
  const Case cases[] = {
      {"zip without installer", fixture_zip("without-installer"), kBinaryNotInArchive},
      {"empty zip", fixture_zip("empty"), kBinaryNotInArchive},
      {"shell script", to_bytes("#!/bin/sh\necho hi\n"), kInvalidBinaryFormat},
      {"entry escaping the folder", fixture_zip("escaping"),
       "unsafe entry name in the update archive: ../evil.exe"},
  };
  for (const auto& c : cases) {
    auto prepared = prepare_windows_installer(c.bytes, temp.path(), "Corvelle Launcher", "2.0.1");
    ASSERT_FALSE(prepared) << c.what;
    EXPECT_EQ(prepared.error(), c.error) << c.what;
  }
  // The release's folder sits directly under the scratch folder, so "../evil.exe" would have
  // landed exactly here.
  EXPECT_FALSE(fs::exists(temp.path() / "evil.exe"));
}

}  // namespace
}  // namespace corvelle::updater
