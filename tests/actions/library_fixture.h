#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/store.h"
#include "support/scoped_env.h"
#include "temp_folder.h"

namespace corvelle::testing {

// A game library in a temporary local application-data folder, and a
// temporary working directory for the "launcher".
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path games_root() const;
  std::filesystem::path studio_folder() const;
  // Writes the registry through the store, as the installer does.
  void save(const library::Registry& registry);
  library::Registry load();
  // A game folder with `files` (relative paths) inside, recorded in the
  // registry under `game_id` with the given install_dir text.
  library::InstalledGame install(const std::string& game_id, const std::string& install_dir,
                                 const std::vector<std::string>& files = {"Game"});

  // Open to all: some tests act as an ordinary user (run_unprivileged).
  TempFolder m_temp{TempFolderAccess::AllUsers};
  std::optional<ScopedEnv> m_data_folder;
  std::filesystem::path m_cwd;
  std::filesystem::path m_previous_cwd;
};

// Polls until `path` holds `count` lines (a generous wait, not a speed test).
std::vector<std::string> wait_for_lines(const std::filesystem::path& path, std::size_t count);

// A /bin/sh script, executable.
void write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace corvelle::testing
