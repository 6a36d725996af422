// Clearing a killed save's temporary files beside a file whose folder also
// holds names the ANSI code page cannot spell.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_io.h"
#include "support/temp_folder.h"

namespace corvelle::platform {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverTemporariesWindows, NamesBeyondTheCodePageDoNotStopTheClearing) {
  const ::corvelle::testing::TempFolder temp;
  const fs::path& folder = temp.path();
  std::ofstream(folder / L"ゲーム 🎮.txt") << "kept";
  std::ofstream(folder / L".installed.json.42.0.tmp") << "half a save";
  std::ofstream(folder / L"installed.json") << "{}";

  EXPECT_NO_THROW(remove_leftover_temporaries(folder / L"installed.json"));
  EXPECT_FALSE(fs::exists(folder / L".installed.json.42.0.tmp"));
  EXPECT_TRUE(fs::exists(folder / L"ゲーム 🎮.txt"));
  EXPECT_TRUE(fs::exists(folder / L"installed.json"));
}

}  // namespace
}  // namespace corvelle::platform
