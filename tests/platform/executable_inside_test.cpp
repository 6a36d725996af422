// The executable's mode is changed only on a regular file reached inside the
// release without following a link: links planted in the release lead
// nowhere, and a FIFO of that name does not hold the install.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_inside.h"
#include "temp_folder.h"

namespace corvelle::platform {
namespace {
namespace fs = std::filesystem;
using corvelle::testing::TempFolder;
using corvelle::testing::write_file;

mode_t mode_of(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  return info.st_mode & 07777;
}

TEST(ExecutableInsideTest, OnlyARegularFileInsideTheReleaseChanges) {
  ::umask(022);
  TempFolder scratch;
  const fs::path release = scratch.path() / "release";
  const fs::path outside = scratch.path() / "outside";
  write_file(release / "Game.exe", "MZ");
  write_file(release / "sub" / "keep", "");
  write_file(outside / "game", "not ours");
  fs::create_symlink(outside / "game", release / "link.exe");
  fs::create_symlink(outside, release / "bin");
  ASSERT_EQ(::mkfifo((release / "pipe").c_str(), 0644), 0);
  for (const auto& file : {release / "Game.exe", outside / "game"}) fs::permissions(file, fs::perms(0644));

  struct Case {
    const char* exe;
    mode_t game_exe;
  };
  const Case kCases[] = {
      {"link.exe", 0644},                // a link to a file outside
      {"bin/game", 0644},                // a link to a folder outside on the way
      {"sub/../../outside/game", 0644},  // climbs above the release
      {"pipe", 0644},                    // not a regular file
      {"missing/Game.exe", 0644},
      {"sub/../Game.exe", 0755},  // ".." that stays inside is followed
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.exe);
    EXPECT_TRUE(platform::ensure_executable_inside(release, c.exe));
    EXPECT_EQ(mode_of(outside / "game"), 0644u);
    EXPECT_EQ(mode_of(release / "pipe"), 0644u);
    EXPECT_EQ(mode_of(release / "Game.exe"), c.game_exe);
  }
}

}  // namespace
}  // namespace corvelle::platform
