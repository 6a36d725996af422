/*
 * Gives each test its own on-disk library by pointing the data-folder variable into the temporary
 * folder and moving the process into a separate working directory there. SetUp has to run before
 * the registry helpers, and TearDown undoes both changes. Installing a game writes its files and
 * then records it through the real store.
 */
#include "library_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/app_data.h"

namespace corvelle::testing {

namespace fs = std::filesystem;

void LibraryTest::SetUp() {
  m_data_folder.emplace(platform::kDataFolderOverrideVariable, path_utf8(m_temp.path() / "data"));
  m_cwd = m_temp.path() / "launcher cwd";
  fs::create_directories(m_cwd);
  m_previous_cwd = fs::current_path();
  fs::current_path(m_cwd);
}

void LibraryTest::TearDown() {
  // The working directory belongs to the whole process, so it must leave m_temp before that folder
  // goes away with the fixture.
  fs::current_path(m_previous_cwd);
  m_data_folder.reset();
}

fs::path LibraryTest::studio_folder() const { return m_temp.path() / "data" / "CorvelleStudio"; }

fs::path LibraryTest::games_root() const { return studio_folder() / "Games"; }

void LibraryTest::save(const library::Registry& registry) {
  const Status saved = library::save_registry(registry);
  ASSERT_TRUE(saved) << saved.error();
}

library::Registry LibraryTest::load() {
  const Result<library::Registry> registry = library::load_registry();
  EXPECT_TRUE(registry) << registry.error();
  // A failed load marks the test as failed but still continues, with an empty registry.
  return registry.value_or(library::Registry{});
}

library::InstalledGame LibraryTest::install(const std::string& game_id, const std::string& install_dir,
                                            const std::vector<std::string>& files) {
  fs::create_directories(install_dir);
  for (const std::string& file : files) {
    fs::create_directories((fs::path(install_dir) / file).parent_path());
    write_file(fs::path(install_dir) / file, "content of " + file);
  }
  // The order of files matters: the first one is recorded with the game. An empty list records
  // "Game" without creating it.
  const library::InstalledGame game{"1.0.0", files.empty() ? "Game" : files.front(), install_dir};
  // Loading before saving keeps games installed earlier; a repeated id replaces its entry.
  library::Registry registry = load();
  registry[game_id] = game;
  save(registry);
  return game;
}

// Rereads the whole file every 20 ms for up to 20 seconds. On timeout it returns the lines found
// so far, so callers must check the result.
std::vector<std::string> wait_for_lines(const fs::path& path, std::size_t count) {
  const auto read_lines = [&path] {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<std::string> lines = read_lines();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = read_lines();
  }
  return lines;
}

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace corvelle::testing
