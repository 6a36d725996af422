/*
 * Checks how launch_game starts a game and which errors it answers, then the rules it shares with
 * delete_game and open_game_resources. The tests set up games through the fixture or by saving a
 * registry by hand, and compare each action's status text. Where a start succeeds, the game is a
 * shell script that appends to a log, which shows that it really ran.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "actions/game_actions.h"
#include "library_fixture.h"
#include "platform/app_data.h"

namespace corvelle::actions {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::LibraryTest;
using corvelle::testing::status_text;
using corvelle::testing::wait_for_lines;
using corvelle::testing::write_file;
using corvelle::testing::write_script;

using LaunchGame = LibraryTest;
using AnyAction = LibraryTest;

// The three actions have the same signature, so a loop can put one check to each of them.
constexpr Status (*kAllActions[])(const std::string&) = {launch_game, delete_game, open_game_resources};

TEST_F(LaunchGame, EachLaunchIsOneMoreRunInTheLaunchersDirectory) {
  const fs::path game_folder = games_root() / "demo";
  const fs::path log = m_temp.path() / "runs.log";
  install("demo", game_folder.string(), {"bin/Demo"});
  // Each run logs its working directory, argument count and the marker variable. `pwd -P` resolves
  // symbolic links, which is why the expected text uses fs::canonical.
  write_script(
      game_folder / "bin" / "Demo",
      "printf '%s|%s|%s\\n' \"$(pwd -P)\" \"$#\" \"$CORVELLE_TEST_MARK\" >> '" + log.string() + "'\n");
  // Set in this process only, so the script can see it only by inheriting the environment.
  const corvelle::testing::ScopedEnv mark("CORVELLE_TEST_MARK", "from the launcher");

  ASSERT_EQ(status_text(launch_game("demo")), "ok");
  ASSERT_EQ(status_text(launch_game("demo")), "ok");

  const std::string expected_run = fs::canonical(m_cwd).string() + "|0|from the launcher";
  // Other processes write the log, so the lines are waited for. Two equal lines show that the
  // second launch was neither refused nor merged with the first.
  EXPECT_EQ(wait_for_lines(log, 2), (std::vector<std::string>{expected_run, expected_run}));
}

TEST_F(LaunchGame, ExecutableMissing) {
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string(), {"Demo"});
  // The registry still names the file, so the answer must come from looking at the disk.
  fs::remove(game_folder / "Demo");

  EXPECT_EQ(status_text(launch_game("demo")), "Executable not found: " + (game_folder / "Demo").string());
}

// The existence check passes for anything that exists; starting it then fails.
TEST_F(LaunchGame, ExecutableThatCannotBeStarted) {
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string(), {"Demo"});
  fs::create_directories(game_folder / "Folder");
  library::Registry registry = load();
  for (const std::string exe : {"Folder", "Demo"}) {  // Demo is a plain, non-executable file
    registry["demo"].exe_relative_path = exe;
    save(registry);
    // Executing a directory and executing a file without the execute bit both fail with EACCES,
    // which is 13.
    EXPECT_EQ(status_text(launch_game("demo")), "Permission denied (os error 13)") << exe;
  }
}

TEST_F(AnyAction, UnknownIdentifierIsNotInstalled) {
  for (const auto action : kAllActions) {
    EXPECT_EQ(status_text(action("demo")), "Game not installed");  // no registry file at all
  }
  install("demo", (games_root() / "demo").string());
  for (const auto action : kAllActions) {
    EXPECT_EQ(status_text(action("Demo")), "Game not installed");   // letter case counts
    EXPECT_EQ(status_text(action(" demo")), "Game not installed");  // not trimmed
  }
  // The refused calls neither added an entry nor dropped the existing one.
  EXPECT_EQ(load().size(), 1u);
}

// Where the data folder's path is not UTF-8, the registry holds its text with
// U+FFFD, as the installer writes it: the game still starts and is deleted
// from its real folder, and error texts stay valid UTF-8.
TEST_F(AnyAction, ADataFolderWhosePathIsNotUtf8) {
  // A lone E9 byte is not valid UTF-8. The literal is split because "e" is a hex digit and would
  // otherwise be read as part of the escape.
  const fs::path data = m_temp.path() /
                        "donn\xE9"
                        "es";
  // Must precede the save below, which would otherwise go to the fixture's earlier data folder.
  m_data_folder.emplace(platform::kDataFolderOverrideVariable, data.string());
  const fs::path game_folder = data / "CorvelleStudio" / "Games" / "demo";
  // EF BF BD is U+FFFD in UTF-8. This path differs from the real folder's and is not created, so
  // an action that used it literally would not find the game.
  const std::string recorded = (m_temp.path() /
                                "donn\xEF\xBF\xBD"
                                "es" /
                                "CorvelleStudio" / "Games" / "demo")
                                   .string();
  const fs::path log = m_temp.path() / "runs.log";
  write_script(game_folder / "Demo", "echo ran >> '" + log.string() + "'\n");
  library::Registry registry{{"demo", {"1.0.0", "Demo", recorded}}};
  save(registry);

  ASSERT_EQ(status_text(launch_game("demo")), "ok");
  EXPECT_EQ(wait_for_lines(log, 1), std::vector<std::string>{"ran"});
  registry["demo"].exe_relative_path = "Missing";
  save(registry);
  // The message carries the recorded text, not the raw E9 byte.
  EXPECT_EQ(status_text(launch_game("demo")), "Executable not found: " + recorded + "/Missing");
  // The entry still names the missing executable, which must not stop the delete.
  ASSERT_EQ(status_text(delete_game("demo")), "ok");
  EXPECT_FALSE(fs::exists(game_folder));
  EXPECT_EQ(load().count("demo"), 0u);
}

TEST_F(AnyAction, UnreadableRegistryAnswersTheLoadError) {
  install("demo", (games_root() / "demo").string());
  // Well-formed JSON whose entry has only a version, so loading fails on the content and not on
  // the syntax.
  write_file(studio_folder() / "installed.json", "{\"demo\": {\"version\": \"1.0.0\"}}");
  // The expected text is taken from the loader itself, so the test does not depend on its wording.
  const Result<library::Registry> load_failure = library::load_registry();
  ASSERT_FALSE(load_failure);
  for (const auto action : kAllActions) {
    EXPECT_EQ(status_text(action("demo")), load_failure.error());
  }
  // The loop also ran delete_game, which must leave the files alone when the registry cannot be
  // read.
  EXPECT_TRUE(fs::exists(games_root() / "demo" / "Game"));
}

}  // namespace
}  // namespace corvelle::actions
