#include "platform/app_data.h"

#include <gtest/gtest.h>

#include "library/store.h"
#include "platform/system_error.h"
#include "temp_data_home.h"

namespace {

using corvelle::testing::ScopedEnv;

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

TEST(SystemErrorText, IsTheMessageWithTheCode) {
  EXPECT_EQ(corvelle::platform::system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(corvelle::platform::system_error_text(21), "Is a directory (os error 21)");
  EXPECT_EQ(corvelle::platform::system_error_text(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
}

TEST(StoreFolders, GamesRootIsCreatedStudioFolderIsNot) {
  corvelle::testing::TempDataHome data;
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
  corvelle::testing::TempDataHome data;
  std::ofstream(data.root() / "CorvelleStudio") << "not a folder";
  auto root = corvelle::library::games_root();
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "Not a directory (os error 20)");
}

}  // namespace
