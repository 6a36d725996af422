#pragma once
// A private data home, a file server and helpers to install through the
// real install_game.
#include <gtest/gtest.h>

#include "installer/install_game.h"
#include "library/store.h"
#include "support.h"

namespace corvelle::installer::testing {

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override { server.start(); }

  // Builds the archive with Python's zipfile and publishes it; gives its URL.
  std::string publish_zip(const std::string& name, const std::vector<ZipEntrySpec>& entries) {
    const auto file = make_zip(scratch.path() / name, entries);
    return publish_file(name, file);
  }

  std::string publish_file(const std::string& name, const std::filesystem::path& file) {
    server.publish(name, read_file(file));
    return server.url("/files/" + name);
  }

  Status install(const std::string& id, const std::string& url, std::optional<std::string> exe = "Game.exe",
                 std::optional<std::string> version = "1.0.0",
                 std::optional<std::string> sha256 = std::nullopt) {
    Manifest manifest{id, std::move(version), std::move(exe), url, std::move(sha256)};
    return install_game(manifest, events);
  }

  library::Registry registry() {
    auto loaded = library::load_registry();
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return loaded ? *loaded : library::Registry{};
  }

  // Where attempts work: inside the games root, and where earlier launchers
  // worked, in the studio folder.
  std::filesystem::path staging(const std::string& id) const {
    return home.games() / ".corvelle" / "Staging" / id;
  }
  std::filesystem::path trash(const std::string& id) const {
    return home.games() / ".corvelle" / "Trash" / id;
  }
  std::filesystem::path legacy_staging(const std::string& id) const { return home.studio() / "Staging" / id; }
  std::filesystem::path legacy_trash(const std::string& id) const { return home.studio() / "Trash" / id; }

  // What a failed or finished attempt must never leave behind.
  void expect_no_leftovers(const std::string& id) {
    for (const auto& place : {staging(id), trash(id), legacy_staging(id), legacy_trash(id)}) {
      EXPECT_FALSE(std::filesystem::exists(place)) << place;
    }
  }

  // The games root as the player sees it: the installs' work folder, empty
  // between installs, left out.
  std::vector<std::string> games_root_tree() const {
    auto tree = list_tree(home.games());
    std::erase_if(tree, [](const std::string& path) {
      return path == ".corvelle/" || path == ".corvelle/Staging/" || path == ".corvelle/Trash/";
    });
    return tree;
  }

  DataHome home;
  TempFolder scratch;
  TestServer server;
  RecordingSink events;
};

}  // namespace corvelle::installer::testing
