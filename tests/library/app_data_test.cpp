#include "platform/app_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "library/store.h"
#include "platform/system_error.h"
#include "support/data_folder.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/system_text.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using corvelle::testing::path_utf8;
using corvelle::testing::ScopedEnv;
using corvelle::testing::utf8_path;

#ifndef _WIN32
// POSIX only: Windows asks the system for the folder and reads neither variable.
struct AppDataCase {
  const char* xdg_data_home;  // nullptr: unset
  const char* home;
  const char* expected;  // nullptr: "not found"
};

constexpr AppDataCase kAppDataCases[] = {
    {"/data/xdg", "/home/ana", "/data/xdg"},
    {nullptr, "/home/ana", "/home/ana/.local/share"},
    {"", "/home/ana", "/home/ana/.local/share"},
    {"relative/xdg", "/home/ana", "/home/ana/.local/share"},
    {nullptr, "relative-home", nullptr},
    {nullptr, nullptr, nullptr},
    {"", "", nullptr},
};

class AppDataFolder : public ::testing::TestWithParam<AppDataCase> {};

TEST_P(AppDataFolder, FollowsXdgThenHome) {
  const auto& c = GetParam();
  ScopedEnv no_override("CORVELLE_DATA_DIR", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
  ScopedEnv home("HOME", c.home);
  auto folder = corvelle::platform::local_app_data_folder();
  if (c.expected == nullptr) {
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Impossible de trouver LocalAppData");
    // Every operation of the store fails with the same text.
    EXPECT_EQ(corvelle::library::load_registry().error(), "Impossible de trouver LocalAppData");
    EXPECT_EQ(corvelle::library::games_root().error(), "Impossible de trouver LocalAppData");
    EXPECT_EQ(corvelle::library::save_registry({}).error(), "Impossible de trouver LocalAppData");
  } else {
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, std::filesystem::path(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Environment, AppDataFolder, ::testing::ValuesIn(kAppDataCases));

// POSIX only: these are glibc's texts; Windows' come from FormatMessageW.
TEST(SystemErrorText, IsTheMessageWithTheCode) {
  EXPECT_EQ(corvelle::platform::system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(corvelle::platform::system_error_text(21), "Is a directory (os error 21)");
  EXPECT_EQ(corvelle::platform::system_error_text(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
}
#endif

// The override wins over everything the platform would otherwise ask
// (XDG_DATA_HOME and HOME here, the known folder on Windows).
TEST(DataFolderOverride, ReplacesTheLocalApplicationDataFolder) {
  corvelle::testing::TempFolder elsewhere;
  ScopedEnv xdg("XDG_DATA_HOME", path_utf8(elsewhere.path() / "xdg"));
  ScopedEnv home("HOME", path_utf8(elsewhere.path() / "home"));
  corvelle::testing::TempDataFolder data;

  auto folder = corvelle::platform::local_app_data_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, data.root());
  ASSERT_TRUE(corvelle::library::save_registry({{"demo", {"1.0.0", "Demo", "x"}}}));
  EXPECT_TRUE(fs::exists(data.registry_file()));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "xdg"));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "home"));
}

TEST(DataFolderOverride, EmptyCountsAsUnsetRelativeIsRefused) {
  {
    // What the platform gives without the override.
    std::optional<fs::path> without;
    {
      ScopedEnv unset("CORVELLE_DATA_DIR", nullptr);
      if (auto folder = corvelle::platform::local_app_data_folder()) without = *folder;
    }
    ScopedEnv empty("CORVELLE_DATA_DIR", "");
    auto folder = corvelle::platform::local_app_data_folder();
    EXPECT_EQ(folder ? std::optional<fs::path>(*folder) : std::nullopt, without);
  }
  // A relative folder would follow the working directory: refused, never
  // replaced by the real folder behind the caller's back.
  for (const char* relative : {"data", "relative/data", "./data"}) {
    ScopedEnv override("CORVELLE_DATA_DIR", relative);
    auto folder = corvelle::platform::local_app_data_folder();
    ASSERT_FALSE(folder) << relative;
    EXPECT_EQ(folder.error(), std::string("CORVELLE_DATA_DIR is not an absolute path: ") + relative);
    EXPECT_EQ(corvelle::library::load_registry().error(), folder.error());
  }
}

// Player names put accents, CJK and emoji into the data folder's path: the
// registry written there is read back whole, and names the game folder as
// UTF-8 text.
TEST(DataFolderOverride, NonAsciiFolderNamesRoundTrip) {
  corvelle::testing::TempFolder temp;
  const fs::path root = temp.path() / utf8_path("Données joueur 中文 🎮");
  fs::create_directories(root);
  ScopedEnv override("CORVELLE_DATA_DIR", path_utf8(root));

  auto game = corvelle::library::game_folder("café");
  ASSERT_TRUE(game) << game.error();
  EXPECT_EQ(*game, root / "CorvelleStudio" / "Games" / utf8_path("café"));
  EXPECT_TRUE(fs::is_directory(root / "CorvelleStudio" / "Games"));

  const std::string install_dir = path_utf8(*game);
  ASSERT_TRUE(corvelle::library::save_registry({{"café", {"1.0.0", "bin/Jeu 🎮.exe", install_dir}}}));
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->count("café"), 1u);
  EXPECT_EQ(loaded->at("café").install_dir, install_dir);
  EXPECT_EQ(loaded->at("café").exe_relative_path, "bin/Jeu 🎮.exe");
  // As JSON writes it: Windows' backslashes are escaped, the rest is UTF-8 as it stands.
  EXPECT_NE(corvelle::testing::read_file(root / "CorvelleStudio" / "installed.json")
                .find(nlohmann::json(install_dir).dump()),
            std::string::npos);
}

TEST(StoreFolders, GamesRootIsCreatedStudioFolderIsNot) {
  corvelle::testing::TempDataFolder data;
  auto studio = corvelle::library::studio_folder();
  ASSERT_TRUE(studio);
  EXPECT_EQ(*studio, data.studio());
  EXPECT_FALSE(std::filesystem::exists(data.studio()));

  auto game = corvelle::library::game_folder("space-race");
  ASSERT_TRUE(game);
  EXPECT_EQ(*game, data.studio() / "Games" / "space-race");
  EXPECT_TRUE(std::filesystem::is_directory(data.studio() / "Games"));
  EXPECT_FALSE(std::filesystem::exists(*game));
}

TEST(StoreFolders, GamesRootFailsWithTheSystemTextWhenAFileIsInTheWay) {
  corvelle::testing::TempDataFolder data;
  std::ofstream(data.root() / "CorvelleStudio") << "not a folder";
  auto root = corvelle::library::games_root();
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), corvelle::testing::os_error_text(corvelle::testing::OsError::NotAFolder));
}

}  // namespace
