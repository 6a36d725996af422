/*
 * Builds small folder trees under a temporary folder, hands them to remove_tree, and checks both
 * the returned status and what is left on disk. Links must go without being followed, so several
 * cases keep a folder outside the target and read its files back afterwards. Cases that depend on
 * permission bits or on a lowered process limit run in the forked child of run_unprivileged, whose
 * text result the parent compares. There the setup, the call and the outcome string belong to the
 * child, while the checks on the disk belong to the parent.
 */
#include "platform/remove_tree.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace corvelle::platform {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::read_file;
using corvelle::testing::run_unprivileged;
using corvelle::testing::status_text;
using corvelle::testing::TempFolder;
using corvelle::testing::write_file;

TEST(RemoveTree, RemovesNestedFoldersAndFiles) {
  TempFolder temp;
  const fs::path game = temp.path() / "game";
  fs::create_directories(game / "data" / "levels" / "deep");
  write_file(game / "Game", "x");
  write_file(game / "data" / "levels" / "deep" / "one.bin", "1");
  write_file(game / "data" / "two.bin", "2");

  ASSERT_EQ(status_text(remove_tree(game)), "ok");
  // symlink_status looks at the entry itself. Plain exists would follow a link and report a
  // left-over dangling one as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(game)));
  EXPECT_TRUE(fs::exists(temp.path()));
}

// Links inside the folder, pointing outside it, go; what they point at stays.
TEST(RemoveTree, RemovesLinksWithoutEnteringThem) {
  TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  fs::create_directories(outside / "keep");
  write_file(outside / "keep" / "precious.txt", "precious");
  write_file(outside / "file.txt", "file");
  const fs::path game = temp.path() / "game";
  fs::create_directories(game / "sub");
  fs::create_directory_symlink(outside, game / "folder-link");
  fs::create_directory_symlink(outside / "keep", game / "sub" / "nested-link");
  fs::create_symlink(outside / "file.txt", game / "file-link");
  // The target does not exist, so a remover that asked about the target instead of the link would
  // take this entry for missing, leave it, and then fail to remove the non-empty folder.
  fs::create_symlink(temp.path() / "nowhere", game / "dangling-link");

  ASSERT_EQ(status_text(remove_tree(game)), "ok");
  EXPECT_FALSE(fs::exists(fs::symlink_status(game)));
  EXPECT_EQ(read_file(outside / "keep" / "precious.txt"), "precious");
  EXPECT_EQ(read_file(outside / "file.txt"), "file");
}

TEST(RemoveTree, TargetThatIsALinkIsRemovedAsALink) {
  TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  fs::create_directories(outside);
  write_file(outside / "precious.txt", "precious");
  const fs::path game = temp.path() / "game";
  fs::create_directory_symlink(outside, game);

  // Appending an empty path gives ".../game/". The system resolves a link followed by a slash to
  // its target, so using this spelling unchanged would reach into the outside folder.
  ASSERT_EQ(status_text(remove_tree(game / "")), "ok");  // even with a trailing separator
  EXPECT_FALSE(fs::exists(fs::symlink_status(game)));
  EXPECT_EQ(read_file(outside / "precious.txt"), "precious");
}

TEST(RemoveTree, AcceptsTrailingSeparatorAndDot) {
  TempFolder temp;
  // The dot form matters because rmdir refuses a path whose last name is "." with an invalid
  // argument error. The folder is built anew each round, since the round before removed it.
  for (const std::string suffix : {"/", "//", "/."}) {
    const fs::path game = temp.path() / "game";
    fs::create_directories(game / "sub");
    ASSERT_EQ(status_text(remove_tree(game.string() + suffix)), "ok") << suffix;
    EXPECT_FALSE(fs::exists(game)) << suffix;
  }
}

// Run by an ordinary user, for whom permission bits apply (root ignores them).
TEST(RemoveTree, RemovesReadOnlyFilesAndFolders) {
  TempFolder temp(corvelle::testing::TempFolderAccess::AllUsers);
  const fs::path game = temp.path() / "game";
  // The body runs in a forked copy of this process, so changes to captured variables or failed
  // expectations there would not reach the parent. Only the returned string comes back.
  const std::string result = run_unprivileged([&]() -> std::string {
    fs::create_directories(game / "readonly" / "inner");
    write_file(game / "readonly" / "inner" / "file.txt", "x");
    write_file(game / "readonly" / "file.txt", "x");
    write_file(game / "readonly-file.txt", "x");
    fs::create_directories(game / "locked");
    write_file(game / "locked" / "file.txt", "x");
    // Modes are tightened once the files exist, because a folder without write permission accepts
    // no new entries. Removing an entry needs write permission on its folder, not on the entry, so
    // "readonly" must regain it first; "locked" cannot even be listed until its owner restores
    // access.
    fs::permissions(game / "readonly-file.txt", fs::perms::owner_read);
    fs::permissions(game / "readonly" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(game / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(game / "locked", fs::perms::none);
    fs::permissions(game, fs::perms::owner_read | fs::perms::owner_exec);
    const Status removed = remove_tree(game);
    return removed ? "removed" : removed.error();
  });
  EXPECT_EQ(result, "removed");
  EXPECT_FALSE(fs::exists(game));
}

// Nesting deeper than the descriptors a process may hold open.
TEST(RemoveTree, DepthIsNotBoundByTheDescriptorLimit) {
  TempFolder temp(corvelle::testing::TempFolderAccess::AllUsers);
  const fs::path game = temp.path() / "game";
  const std::string result = run_unprivileged([&]() -> std::string {
    fs::path deepest = game;
    // Each level adds two characters, about 400 in all, so the path stays well within the system's
    // length limit and the depth alone is put to the test.
    for (int level = 0; level < 200; ++level) deepest /= "d";
    fs::create_directories(deepest);
    write_file(deepest / "file.txt", "x");
    // The limit is set after the tree is built and inside the child, so the test process keeps its
    // own. With 32 descriptors for 200 levels, holding one open per level would fail.
    const rlimit few_descriptors{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &few_descriptors) != 0) return "setrlimit failed";
    return status_text(remove_tree(game));
  });
  EXPECT_EQ(result, "ok");
  EXPECT_FALSE(fs::exists(game));
}

TEST(RemoveTree, FailsWithTheSystemErrorText) {
  TempFolder temp(corvelle::testing::TempFolderAccess::AllUsers);
  EXPECT_EQ(status_text(remove_tree(temp.path() / "missing")), "No such file or directory (os error 2)");
  // "x" was never created, so looking it up would give error 2. Expecting 22 instead shows that a
  // path ending in ".." is refused for its form.
  EXPECT_EQ(status_text(remove_tree(temp.path() / "x" / "..")), "Invalid argument (os error 22)");

  // The folder is emptied but cannot leave a parent its user may not write to.
  const fs::path parent = temp.path() / "parent";
  const std::string result = run_unprivileged([&]() -> std::string {
    fs::create_directories(parent / "game");
    write_file(parent / "game" / "file.txt", "x");
    // Search permission stays on the parent, so the child can still reach "game", and the checks
    // below can look inside when the tests do not run as root.
    fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
    const Status removed = remove_tree(parent / "game");
    return removed ? "removed" : removed.error();
  });
  EXPECT_EQ(result, "Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(parent / "game"));
  EXPECT_FALSE(fs::exists(parent / "game" / "file.txt"));
}

}  // namespace
}  // namespace corvelle::platform
