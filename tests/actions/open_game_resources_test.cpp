/*
 * Checks which path open_game_resources hands to the file manager, and the status text it returns
 * when it cannot. A fake xdg-open logs its calls, and tests that expect success compare that log
 * with the folder they prepared through the library fixture.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "actions/game_actions.h"
#include "library_fixture.h"

namespace corvelle::actions {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::status_text;
using corvelle::testing::wait_for_lines;
using corvelle::testing::write_file;
using corvelle::testing::write_script;

// A stand-in file manager first on PATH records how it was called.
class OpenGameResources : public corvelle::testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    m_bin = m_temp.path() / "bin";
    // Each call appends the argument count and the first argument, so a path split at a space
    // would log 2 instead of 1 before the bar.
    write_script(m_bin / "xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + m_log.string() + "'\n");
    m_path.emplace("PATH", m_bin.string() + ":" + m_previous_path);
  }
  void TearDown() override {
    // Undone in reverse order of SetUp, while the base fixture is still in place.
    m_path.reset();
    LibraryTest::TearDown();
  }

  // Read when the fixture is constructed, before SetUp replaces PATH.
  const std::string m_previous_path = corvelle::testing::environment_value("PATH").value_or("");
  std::optional<corvelle::testing::ScopedEnv> m_path;
  fs::path m_bin;
  fs::path m_log = m_temp.path() / "file-manager.log";
};

TEST_F(OpenGameResources, ShowsTheFolderAsTheOnlyArgument) {
  // Spaces in the game's name must not split the argument.
  const fs::path game_folder = games_root() / "Demo Game";
  install("Demo Game", game_folder.string());
  // install creates only the default "Game" file here, so the folder has to be added separately.
  fs::create_directories(game_folder / "ressources");

  ASSERT_EQ(status_text(open_game_resources("Demo Game")), "ok");
  // The script runs as its own process, so the log is polled rather than read once.
  EXPECT_EQ(wait_for_lines(m_log, 1), std::vector<std::string>{"1|" + (game_folder / "ressources").string()});
}

TEST_F(OpenGameResources, FileNamedRessourcesCounts) {
  const fs::path game_folder = games_root() / "demo";
  // Here "ressources" is a regular file, and it is still opened.
  install("demo", game_folder.string(), {"Game", "ressources"});

  ASSERT_EQ(status_text(open_game_resources("demo")), "ok");
  EXPECT_EQ(wait_for_lines(m_log, 1), std::vector<std::string>{"1|" + (game_folder / "ressources").string()});
}

TEST_F(OpenGameResources, MissingFolderIsNamed) {
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string());
  fs::create_directories(game_folder / "resources");  // the English name does not count

  EXPECT_EQ(status_text(open_game_resources("demo")),
            "Dossier ressources introuvable: " + (game_folder / "ressources").string());
}

TEST_F(OpenGameResources, FileManagerThatCannotBeStarted) {
  const fs::path game_folder = games_root() / "demo";
  install("demo", game_folder.string());
  fs::create_directories(game_folder / "ressources");
  // Replaces PATH entirely with a folder that is never created, so neither the fake xdg-open nor a
  // real one can be found.
  m_path.emplace("PATH", (m_temp.path() / "empty").string());

  EXPECT_EQ(status_text(open_game_resources("demo")), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvelle::actions
