// Updating an installed game: whatever goes wrong, the installed release and
// its registry entry stay exactly as they were and nothing of the attempt
// is left behind; when it works, the folder holds exactly the new archive.
#include "archive/zip_archive.h"
#include "install_fixture.h"
#include "installer/install_site.h"
#include "release/internal/free_space.h"
#include "support/scoped_env.h"

namespace corvelle::installer::testing {
namespace {

using release::set_free_space_query_for_testing;
namespace fs = std::filesystem;

class SafeUpdateTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    ASSERT_TRUE(install("voyage",
                        publish_zip("v1.zip", {{"Voyage/Game.exe", "v1"}, {"Voyage/old.pak", "old"}}),
                        "Voyage/Game.exe", "1.0.0"));
    // The game keeps its own files in its folder.
    write_file(game() / "save.dat", "progress");
    before_tree = list_tree(game());
    before_registry = registry();
  }
  void TearDown() override { set_free_space_query_for_testing({}); }

  fs::path game() const { return home.games() / "voyage"; }

  void expect_old_release_intact() {
    EXPECT_EQ(list_tree(game()), before_tree);
    EXPECT_EQ(read_file(game() / "Game.exe"), "v1");
    EXPECT_EQ(read_file(game() / "save.dat"), "progress");
    EXPECT_EQ(registry(), before_registry);
    expect_no_leftovers("voyage");
  }

  std::vector<std::string> before_tree;
  library::Registry before_registry;
};

TEST_F(SafeUpdateTest, ASuccessfulUpdateReplacesTheWholeFolder) {
  ASSERT_TRUE(install("voyage", publish_zip("v2.zip", {{"Game.exe", "v2"}, {"new.pak", "new"}}), "Game.exe",
                      "2.0.0"));
  EXPECT_EQ(list_tree(game()), (std::vector<std::string>{"Game.exe", "new.pak"}));
  EXPECT_EQ(read_file(game() / "Game.exe"), "v2");
  EXPECT_EQ(registry().at("voyage").version, "2.0.0");
  expect_no_leftovers("voyage");
}

TEST_F(SafeUpdateTest, AFailedUpdateLeavesThePreviousReleasePlayable) {
  const fs::path good = make_zip(scratch.path() / "v2.zip",
                                 {{"Game.exe", "v2"}, {"big.pak", std::string(5000, 'p'), 0644, false}});
  const std::string good_bytes = read_file(good);
  // A stored entry's bytes sit in the file as they are: change one.
  std::string damaged = good_bytes;
  damaged[damaged.find(std::string(5000, 'p')) + 100] = 'q';
  server.publish("truncated.zip", good_bytes.substr(0, good_bytes.size() / 2));
  server.publish("crc.zip", damaged);
  server.publish("good.zip", good_bytes);
  publish_file("encrypted.zip", fixture("encrypted.zip"));

  struct Case {
    const char* title;
    std::string file;
    std::string exe;
    std::optional<std::string> sha256;
    std::string error;  // trailing '*': prefix
  };
  const Case kCases[] = {
      {"an HTML error page", "absent.zip", "Game.exe", std::nullopt, "invalid Zip archive: *"},
      {"a truncated archive", "truncated.zip", "Game.exe", std::nullopt, "invalid Zip archive: *"},
      {"a damaged entry", "crc.zip", "Game.exe", std::nullopt, "Invalid checksum"},
      {"an encrypted entry", "encrypted.zip", "Game.exe", std::nullopt, archive::kPasswordRequired},
      {"a checksum that does not match", "good.zip", "Game.exe", std::string(64, '0'),
       "Archive checksum mismatch"},
      {"an executable path that vanishes", "good.zip", "/", std::nullopt,
       "exe path became empty after normalization"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    const auto result = install("voyage", server.url("/files/" + c.file), c.exe, "2.0.0", c.sha256);
    ASSERT_FALSE(result);
    if (c.error.back() == '*') {
      EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 1))) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
    expect_old_release_intact();
  }
}

TEST_F(SafeUpdateTest, AFailedDownloadLeavesThePreviousReleasePlayable) {
  // An unreachable server is tried again after each wait; keep them short.
  corvelle::testing::ScopedEnv short_waits("CORVELLE_DOWNLOAD_RETRY_UNIT_MS", "1");
  const auto result = install("voyage", "http://127.0.0.1:9/v2.zip", "Game.exe", "2.0.0");
  EXPECT_EQ(result.error(), "error sending request for url (http://127.0.0.1:9/v2.zip)");
  expect_old_release_intact();
}

TEST_F(SafeUpdateTest, NotEnoughDiskSpaceIsRefusedBeforeUnpacking) {
  const std::string url = publish_zip("v2.zip", {{"Game.exe", "v2"}, {"big.pak", std::string(100000, 'b')}});
  fs::path asked;
  set_free_space_query_for_testing([&](const fs::path& folder) -> Result<std::uint64_t> {
    asked = folder;
    return 1000;
  });
  const auto result = install("voyage", url, "Game.exe", "2.0.0");
  ASSERT_FALSE(result);
  // 100002 bytes of files plus the 16 MiB margin.
  EXPECT_EQ(result.error(), "Not enough disk space: 16877218 bytes needed, 1000 bytes available");
  EXPECT_EQ(asked, home.games());
  expect_old_release_intact();
}

// The states an install killed at each step of the swap leaves, and what the
// next install or delete finds after recovering.
TEST_F(SafeUpdateTest, RecoveryFinishesOrUndoesAnInterruptedSwap) {
  auto site = install_site("voyage");
  ASSERT_TRUE(site);
  ASSERT_TRUE(install("voyage", publish_zip("v1.zip", {{"Voyage/Game.exe", "v1"}, {"Voyage/old.pak", "old"}}),
                      "Voyage/Game.exe", "1.0.0"));
  write_file(game() / "save.dat", "progress");
  const library::InstalledGame new_record{"2.0.0", "Game.exe", game().string()};
  auto stage_new_release = [&] {
    ASSERT_TRUE(begin_attempt(*site));
    write_file(site->staged() / "Game.exe", "v2");
    ASSERT_TRUE(write_pending_record(*site, new_record));
  };

  // Killed after staging, before the swap: the old release stays.
  stage_new_release();
  ASSERT_TRUE(recover_interrupted("voyage"));
  expect_old_release_intact();

  // Killed right after the swap, before the registry was written: the new
  // release is kept and recorded.
  stage_new_release();
  ASSERT_TRUE(swap_into_place(*site));
  ASSERT_TRUE(recover_interrupted("voyage"));
  EXPECT_EQ(list_tree(game()), std::vector<std::string>{"Game.exe"});
  EXPECT_EQ(registry().at("voyage"), new_record);
  expect_no_leftovers("voyage");
}

TEST_F(SafeUpdateTest, RecoveryPutsBackAReleaseThatWasMovedAside) {
  auto site = install_site("voyage");
  ASSERT_TRUE(site);
  // Where the file system has no atomic exchange, the old release goes to
  // the trash first; a kill before the new one arrives leaves no game folder.
  fs::create_directories(site->trash.parent_path());
  fs::rename(game(), site->trash);
  ASSERT_TRUE(begin_attempt(*site));
  write_file(site->staged() / "Game.exe", "v2");
  ASSERT_TRUE(recover_interrupted("voyage"));
  expect_old_release_intact();
}

TEST_F(SafeUpdateTest, RecoveryIgnoresIdentifiersOutsideTheGamesRoot) {
  for (const char* id : {"", "..", "../Games", "a/b"}) EXPECT_TRUE(recover_interrupted(id)) << id;
  expect_old_release_intact();
}

}  // namespace
}  // namespace corvelle::installer::testing
