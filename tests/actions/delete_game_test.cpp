#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "actions/game_actions.h"
#include "installer/install_game.h"
#include "library/file_index.h"
#include "library_fixture.h"

namespace corvelle::actions {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::read_file;
// POSIX only: permission bits bind only an ordinary user.
#ifndef _WIN32
using corvelle::testing::run_unprivileged;
#endif
using corvelle::testing::status_text;
using corvelle::testing::write_file;

using DeleteGame = corvelle::testing::LibraryTest;

TEST_F(DeleteGame, RemovesFolderAndEntryKeepingOthers) {
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string(), {"Demo", "data/level1.bin", "ressources/readme.txt"});
  install("other", (games_root() / "other").string());
  fs::permissions(game_folder / "data" / "level1.bin", fs::perms::owner_read);
  fs::permissions(game_folder / "data", fs::perms::owner_read | fs::perms::owner_exec);

  ASSERT_EQ(status_text(delete_game("demo")), "ok");
  EXPECT_FALSE(fs::exists(game_folder));
  EXPECT_TRUE(fs::exists(games_root() / "other" / "Game"));
  const library::Registry registry = load();
  EXPECT_EQ(registry.count("demo"), 0u);
  EXPECT_EQ(registry.count("other"), 1u);
}

TEST_F(DeleteGame, TakesTheGamesFileIndexAndLeavesTheOthers) {
  install("demo", (games_root() / "demo").string());
  install("other", (games_root() / "other").string());
  const library::FileIndex index{std::nullopt, {{"Game", 1, 2}}};
  ASSERT_TRUE(library::save_file_index("demo", index));
  ASSERT_TRUE(library::save_file_index("other", index));

  ASSERT_EQ(status_text(delete_game("demo")), "ok");
  EXPECT_FALSE(fs::exists(studio_folder() / "Index" / "demo.json"));
  EXPECT_EQ(library::load_file_index("other").value(), index);
}

// POSIX only: symbolic links need a privilege on Windows (its junctions are tested with the Windows tree
// remover).
#ifndef _WIN32
TEST_F(DeleteGame, LinkInsideTheGameFolderIsRemovedNotFollowed) {
  const fs::path outside = m_temp.path() / "player documents";
  fs::create_directories(outside);
  write_file(outside / "save.dat", "precious");
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string());
  fs::create_directory_symlink(outside, game_folder / "saves");

  ASSERT_EQ(status_text(delete_game("demo")), "ok");
  EXPECT_FALSE(fs::exists(game_folder));
  EXPECT_EQ(read_file(outside / "save.dat"), "precious");
}
#endif

// POSIX only: symbolic links need a privilege on Windows.
#ifndef _WIN32
// A game folder that is itself a link goes as a link, even a dangling one.
TEST_F(DeleteGame, GameFolderThatIsALinkIsRemovedNotFollowed) {
  const fs::path outside = m_temp.path() / "player documents";
  fs::create_directories(outside);
  write_file(outside / "save.dat", "precious");
  for (const fs::path& target : {outside, m_temp.path() / "nowhere"}) {
    const fs::path game_folder = games_root() / "demo";
    install("demo", game_folder.string(), {});
    fs::remove(game_folder);
    fs::create_directory_symlink(target, game_folder);

    ASSERT_EQ(status_text(delete_game("demo")), "ok") << target;
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_folder))) << target;
    EXPECT_EQ(load().count("demo"), 0u) << target;
  }
  EXPECT_EQ(read_file(outside / "save.dat"), "precious");
}
#endif

// POSIX only: run as an ordinary user, for whom permission bits apply.
#ifndef _WIN32
// Run as an ordinary user, for whom permission bits apply.
TEST_F(DeleteGame, ReadOnlyFilesAndFoldersAreRemoved) {
  const fs::path game_folder = games_root() / "demo";
  fs::create_directories(games_root());
  fs::permissions(m_temp.path() / "data", fs::perms::all);
  fs::permissions(studio_folder(), fs::perms::all);
  fs::permissions(games_root(), fs::perms::all);
  const std::string result = run_unprivileged([&]() -> std::string {
    install("demo", game_folder.string(), {"Demo", "data/level1.bin"});
    fs::permissions(game_folder / "Demo", fs::perms::owner_read);
    fs::permissions(game_folder / "data", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(game_folder, fs::perms::owner_read | fs::perms::owner_exec);
    return status_text(delete_game("demo"));
  });
  EXPECT_EQ(result, "ok");
  EXPECT_FALSE(fs::exists(game_folder));
  EXPECT_EQ(load().count("demo"), 0u);
}
#endif

TEST_F(DeleteGame, FolderAlreadyGoneDropsTheEntry) {
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string());
  install("other", (games_root() / "other").string());
  fs::remove_all(game_folder);

  ASSERT_EQ(status_text(delete_game("demo")), "ok");
  const library::Registry registry = load();
  EXPECT_EQ(registry.count("demo"), 0u);
  EXPECT_EQ(registry.count("other"), 1u);
}

// install_dir differs from the identifier's folder only in ways the path
// comparison ignores.
TEST_F(DeleteGame, SpellingsOfTheSameFolderPass) {
  const std::string root = games_root().string();
  for (const std::string& install_dir : {root + "/demo/", root + "//demo", root + "/./demo/."}) {
    install("demo", install_dir);
    EXPECT_EQ(status_text(delete_game("demo")), "ok") << install_dir;
    EXPECT_FALSE(fs::exists(games_root() / "demo")) << install_dir;
    EXPECT_EQ(load().count("demo"), 0u) << install_dir;
  }
}

TEST_F(DeleteGame, InstallDirNotTheGamesFolderIsBlocked) {
  const std::string root = games_root().string();
  const struct {
    std::string install_dir;
    std::string kept_file;
  } cases[] = {
      {studio_folder().string(), "Game"},          // a parent of the games root
      {root, "Game"},                              // the games root itself
      {root + "/Demo", "Game"},                    // letter case counts
      {root + "/other", "Game"},                   // another game's folder
      {root + "/../Games/demo", "Game"},           // `..` is not resolved
      {m_temp.path().string() + "/demo", "Game"},  // same name elsewhere
  };
  for (const auto& [install_dir, kept_file] : cases) {
    install("demo", install_dir);
    EXPECT_EQ(status_text(delete_game("demo")), "Unsafe delete blocked") << install_dir;
    EXPECT_TRUE(fs::exists(fs::path(install_dir) / kept_file)) << install_dir;
    EXPECT_EQ(load().at("demo").install_dir, install_dir);
  }
}

// Identifiers whose folder would not be one level inside the games root.
TEST_F(DeleteGame, IdentifierOutsideTheGamesRootIsProtected) {
  const fs::path elsewhere = m_temp.path() / "elsewhere";
  for (const std::string& game_id :
       {std::string(".."), std::string(""), std::string("."), std::string("a/b"), elsewhere.string()}) {
    const fs::path folder = games_root() / game_id;
    install(game_id, folder.string(), {"keep.txt"});
    EXPECT_EQ(status_text(delete_game(game_id)), "Protected path") << game_id;
    EXPECT_TRUE(fs::exists(folder / "keep.txt")) << game_id;
    EXPECT_EQ(load().count(game_id), 1u) << game_id;
  }
}

// Windows does not open such names as written: "x." and "x " are game "x"'s
// folder, "..." the games root itself, a device name no folder at all. There
// delete refuses them and removes nothing, whatever the registry says;
// elsewhere each is a folder of its own and goes alone.
TEST_F(DeleteGame, NamesThatWindowsAltersAreProtectedThereOnly) {
  install("x", (games_root() / "x").string(), {"keep.txt"});
  for (const std::string game_id : {"x.", "x ", "x. .", "...", "nul", "COM1.txt", "lpt9"}) {
    const fs::path folder = games_root() / game_id;
#ifdef _WIN32
    library::Registry registry = load();
    registry[game_id] = {"1.0.0", "Game", corvelle::testing::path_utf8(folder)};
    save(registry);
    EXPECT_EQ(status_text(delete_game(game_id)), "Protected path") << game_id;
    EXPECT_EQ(load().count(game_id), 1u) << game_id;
#else
    install(game_id, folder.string(), {"own.txt"});
    EXPECT_EQ(status_text(delete_game(game_id)), "ok") << game_id;
    EXPECT_FALSE(fs::exists(folder)) << game_id;
    EXPECT_EQ(load().count(game_id), 0u) << game_id;
#endif
    EXPECT_TRUE(fs::exists(games_root() / "x" / "keep.txt")) << game_id;
  }
  EXPECT_EQ(load().count("x"), 1u);
}

// A paused update keeps its partial download beside the game; it goes with
// the game, and another game's stays. A refused delete keeps it.
TEST_F(DeleteGame, ThePartialDownloadOfAnUpdateGoesWithTheGame) {
  const auto keep_partial_download = [this](const std::string& game_id) {
    const fs::path work = games_root() / ".corvelle" / "Staging" / game_id;
    fs::create_directories(work);
    write_file(work / "game.zip", "PK partial");
    write_file(work / "download.json", R"({"url":"http://127.0.0.1:1/game.zip","validator":"\"v2\""})");
    return work;
  };
  install("demo", (games_root() / "demo").string());
  install("other", (games_root() / "other").string());
  const fs::path demo_work = keep_partial_download("demo");
  const fs::path other_work = keep_partial_download("other");

  install("demo", (m_temp.path() / "demo").string());
  EXPECT_EQ(status_text(delete_game("demo")), "Unsafe delete blocked");
  EXPECT_TRUE(fs::exists(demo_work / "game.zip"));

  install("demo", (games_root() / "demo").string());
  ASSERT_EQ(status_text(delete_game("demo")), "ok");
  EXPECT_FALSE(fs::exists(games_root() / "demo"));
  EXPECT_FALSE(fs::exists(demo_work));
  EXPECT_TRUE(fs::exists(other_work / "game.zip"));
  EXPECT_TRUE(fs::exists(other_work / "download.json"));
}

// Where installs stage their work, inside the games root: never a game's
// folder, whatever the registry says.
TEST_F(DeleteGame, TheInstallsWorkFolderIsProtected) {
  const fs::path work = games_root() / ".corvelle";
  install(".corvelle", work.string(), {"Staging/other/game.zip"});
  EXPECT_EQ(status_text(delete_game(".corvelle")), "Protected path");
  EXPECT_TRUE(fs::exists(work / "Staging" / "other" / "game.zip"));
  EXPECT_EQ(load().count(".corvelle"), 1u);
}

// Nothing to delete: the answer comes from reading alone, with or without a
// registry; no folder and no lock file is made.
TEST_F(DeleteGame, NotInstalledTouchesNothing) {
  const auto tree = [this] {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(m_temp.path()))
      paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  EXPECT_EQ(status_text(delete_game("demo")), "Game not installed");
  EXPECT_FALSE(fs::exists(studio_folder()));
  install("other", (games_root() / "other").string());
  const auto before = tree();
  EXPECT_EQ(status_text(delete_game("demo")), "Game not installed");
  EXPECT_EQ(tree(), before);
}

// POSIX only: a folder made unwritable by its mode bits.
#ifndef _WIN32
TEST_F(DeleteGame, FolderThatCannotBeRemoved) {
  const fs::path game_folder = games_root() / "demo";
  fs::permissions(m_temp.path(), fs::perms::all);
  const std::string result = run_unprivileged([&]() -> std::string {
    install("demo", game_folder.string(), {"Demo"});
    // The folder is emptied, but the games root may not lose it.
    fs::permissions(games_root(), fs::perms::owner_read | fs::perms::owner_exec);
    return status_text(delete_game("demo"));
  });
  EXPECT_EQ(result, "Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(game_folder));
  EXPECT_EQ(load().count("demo"), 1u);
}
#endif

// POSIX only: a folder made unwritable by its mode bits.
#ifndef _WIN32
TEST_F(DeleteGame, RegistryThatCannotBeSaved) {
  const fs::path game_folder = games_root() / "demo";
  fs::permissions(m_temp.path(), fs::perms::all);
  const std::string result = run_unprivileged([&]() -> std::string {
    install("demo", game_folder.string(), {"Demo"});
    install("spare", (games_root() / "spare").string(), {"Spare"});
    // First calls leave behind whatever the store and the installer keep
    // beside the registry (their lock files), so that only the save meets
    // the read-only folder.
    if (status_text(delete_game("spare")) != "ok") return "setup failed";
    if (status_text(installer::recover_interrupted("demo")) != "ok") return "setup failed";
    fs::permissions(studio_folder(), fs::perms::owner_read | fs::perms::owner_exec);
    return status_text(delete_game("demo"));
  });
  EXPECT_EQ(result, "Permission denied (os error 13)");
  EXPECT_FALSE(fs::exists(game_folder));  // removed before the save failed
  EXPECT_EQ(load().count("demo"), 1u);
}
#endif

TEST_F(DeleteGame, GamesRootThatCannotBeFormed) {
  install("demo", (games_root() / "demo").string());
  fs::remove_all(games_root());
  write_file(games_root(), "a file where the games root belongs");
  const Result<fs::path> root_failure = library::games_root();
  ASSERT_FALSE(root_failure);

  EXPECT_EQ(status_text(delete_game("demo")), root_failure.error());
  EXPECT_EQ(load().count("demo"), 1u);
}

// Deletions overlapping on several threads each keep the others' changes.
TEST_F(DeleteGame, OverlappingDeletesLoseNoChange) {
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    ids.push_back("game" + std::to_string(i));
    install(ids.back(), (games_root() / ids.back()).string());
  }
  std::vector<std::string> results(ids.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      threads.emplace_back([&, i] { results[i] = status_text(delete_game(ids[i])); });
    }
  }
  EXPECT_EQ(results, std::vector<std::string>(ids.size(), "ok"));
  EXPECT_EQ(load(), library::Registry{});
}

}  // namespace
}  // namespace corvelle::actions
