// The installer kind that the packaging records beside the executable.
#include "updater/installer_kind.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace corvelle::updater {
namespace {

TEST(InstallerKind, ReadFromTheRecordBesideTheExecutable) {
  struct Case {
    const char* content;  // nullptr: no record at all
    const char* kind;
  };
  // Line breaks at the end are dropped, but the word must otherwise match exactly: "NSIS" and "msi
  // nsis" give the empty kind, as a missing record does.
  constexpr Case kCases[] = {
      {nullptr, ""}, {"nsis", "nsis"}, {"msi\r\n", "msi"}, {"nsis\n", "nsis"}, {"NSIS", ""},
      {"zip", ""},   {"", ""},         {"msi nsis", ""},   {"deb\n", "deb"},   {"rpm", ""},
  };
  for (const auto& c : kCases) {
    // A new folder for each row, so the nullptr row cannot find a record left by another.
    const testing::ScratchFolder folder;
    if (c.content != nullptr) testing::write_file(folder.path() / kInstallerKindFileName, c.content);
    EXPECT_EQ(recorded_installer_kind(folder.path()), c.kind) << (c.content ? c.content : "(none)");
  }
}

TEST(InstallerKind, OnlyTheDebianPackageLeavesUpdatesToThePackageManager) {
  EXPECT_EQ(update_handling_for("deb"), UpdateHandling::PackageManager);
  // The empty kind, which stands for a missing or unknown record, also updates itself.
  for (const char* kind : {"", "nsis", "msi"})
    EXPECT_EQ(update_handling_for(kind), UpdateHandling::SelfUpdate) << kind;
}

}  // namespace
}  // namespace corvelle::updater
