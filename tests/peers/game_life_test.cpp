// A game's whole life against Debian's nginx, Apache and lighttpd, run for
// real on 127.0.0.1 (tests/support/peer_server.h), with their
// validators and without: the install (several connections from 32 MiB on,
// unpacked as it arrives), a pause and the resume, a repair and an update
// that fetch only what they need. The servers' own access logs count what
// was sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "install_fixture.h"
#include "installer/install_pause.h"
#include "integrity/repair_game.h"
#include "integrity/verify_game.h"
#include "support/peer_server.h"

namespace corvelle::installer::testing {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::PeerKind;
using corvelle::testing::PeerOptions;
using corvelle::testing::PeerServer;
using corvelle::testing::random_bytes;

constexpr std::size_t kMiB = 1 << 20;

using Release = std::vector<std::pair<std::string, std::string>>;

// 33 MiB of stored random data, so the archive comes over several
// connections; the second release changes the movie and the executable.
const Release& first_release() {
  static const Release release = {{"Game.exe", "game 1"},
                                  {"packs/a.pak", random_bytes(16 * kMiB, 1)},
                                  {"packs/b.pak", random_bytes(16 * kMiB, 2)},
                                  {"media/intro.webm", random_bytes(kMiB, 3)},
                                  {"old.txt", "only in the first release"}};
  return release;
}
const Release& second_release() {
  static const Release release = {{"Game.exe", "game 2"},
                                  {"packs/a.pak", first_release()[1].second},
                                  {"packs/b.pak", first_release()[2].second},
                                  {"media/intro.webm", random_bytes(kMiB, 4)},
                                  {"new.txt", "only in the second release"}};
  return release;
}

struct PeerCase {
  const char* title;
  PeerKind kind;
  bool validators;
  friend void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.title; }
};

class GameLife : public InstallFixture, public ::testing::WithParamInterface<PeerCase> {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    if (!corvelle::testing::peer_installed(GetParam().kind))
      GTEST_SKIP() << "not installed (scripts/setup-deps)";
  }

  PeerOptions options() const {
    PeerOptions options;
    options.validators = GetParam().validators;
    return options;
  }

  // Publishes the release under a name of its own, as studios do, dated
  // `age` ago: Apache gives a file changed within the second only a weak
  // ETag. (A file replaced in place may be answered for a moment with the
  // old file's length and validator by a server that caches what it knows
  // of files, as lighttpd does, and the install rightly refuses it.)
  std::uint64_t serve(const PeerServer& peer, const Release& release, const std::string& version,
                      std::chrono::hours age) {
    std::vector<ZipEntrySpec> entries;
    for (const auto& [name, data] : release) entries.push_back({"Game/" + name, data, 0644, false});
    const fs::path file = peer.root() / ("game-" + version + ".zip");
    fs::copy_file(make_zip(scratch.path() / file.filename(), entries), file);
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return fs::file_size(file);
  }

  release::Manifest manifest(const PeerServer& peer, const std::string& version) const {
    return {"game", version, "Game.exe", peer.url("/game-" + version + ".zip"), std::nullopt};
  }

  void expect_installed(const Release& release) {
    std::vector<std::string> expected;
    for (const auto& [name, data] : release) {
      EXPECT_TRUE(read_file(home.games() / "game" / name) == data) << name;
      expected.push_back(name);
    }
    std::vector<std::string> files;
    for (const auto& path : list_tree(home.games() / "game"))
      if (!path.ends_with('/')) files.push_back(path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
  }
};

TEST_P(GameLife, InstallRepairAndUpdateFetchWhatTheyNeed) {
  PeerServer peer(GetParam().kind, options());
  ASSERT_TRUE(peer.running()) << peer.failure();
  const std::uint64_t first_size = serve(peer, first_release(), "1.0.0", std::chrono::hours(48));
  const auto installed = install_game(manifest(peer, "1.0.0"), events);
  ASSERT_TRUE(installed) << installed.error();
  expect_installed(first_release());

  const fs::path game = home.games() / "game";
  write_file(game / "media" / "intro.webm", random_bytes(kMiB, 9));
  fs::remove(game / "Game.exe");
  const auto repaired = integrity::repair_game(manifest(peer, "1.0.0"), events);
  ASSERT_TRUE(repaired) << repaired.error();
  const auto verified = integrity::verify_game("game", events);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ((*verified)["damaged"].size() + (*verified)["missing"].size(), 0u) << verified->dump();
  expect_installed(first_release());

  serve(peer, second_release(), "2.0.0", std::chrono::hours(24));
  const auto updated = install_game(manifest(peer, "2.0.0"), events);
  ASSERT_TRUE(updated) << updated.error();
  expect_installed(second_release());

  // The install fetched the archive once; the repair and the update each
  // fetched about a MiB of entries, the archive's end and its directory.
  // A fall-back to the whole archive would add 33 MiB.
  peer.stop();
  EXPECT_LT(peer.body_bytes_logged(), first_size + 8 * kMiB) << peer.access_log();
}

TEST_P(GameLife, APausedInstallResumesWhereItStopped) {
  // Held to 2 MiB/s a connection, the download lasts seconds.
  PeerOptions held = options();
  held.kib_per_connection = 2048;
  PeerServer peer(GetParam().kind, held);
  ASSERT_TRUE(peer.running()) << peer.failure();
  const std::uint64_t size = serve(peer, first_release(), "1.0.0", std::chrono::hours(48));

  std::optional<Status> paused;
  std::atomic<bool> ended{false};
  std::thread installing([&] {
    paused = install_game(manifest(peer, "1.0.0"), events);
    ended = true;
  });
  // Paused once some MiB of it are in.
  const fs::path partial = staging("game") / "game.zip";
  std::error_code error;
  while (!ended && (fs::file_size(partial, error) < 4 * kMiB || error))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Status pausing = pause_install("game");
  installing.join();
  ASSERT_TRUE(pausing) << pausing.error();
  ASSERT_FALSE(*paused);
  EXPECT_EQ(paused->error(), release::kInstallPaused);
  // Without a validator nothing proves a later answer is the same file.
  EXPECT_EQ(fs::exists(staging("game") / "download.json"), GetParam().validators);

  const auto resumed = install_game(manifest(peer, "1.0.0"), events);
  ASSERT_TRUE(resumed) << resumed.error();
  expect_installed(first_release());
  peer.stop();
  if (GetParam().validators) {
    EXPECT_GT(events.payloads("install-progress").back().value("resumedFrom", 0u), 0u);
    // What was on its way at the pause, and the archive's end, come twice.
    EXPECT_LT(peer.body_bytes_logged(), size + size / 4) << peer.access_log();
    if (GetParam().kind != PeerKind::Lighttpd) {
      EXPECT_GE(peer.single_ranges_logged().connections.size(), 4u) << peer.access_log();
    }
  }
}

const PeerCase kPeers[] = {
    {"nginx", PeerKind::Nginx, true},
    {"Apache", PeerKind::Apache, true},
    {"lighttpd", PeerKind::Lighttpd, true},
    {"nginx without validators", PeerKind::Nginx, false},
    {"Apache without validators", PeerKind::Apache, false},
    {"lighttpd without validators", PeerKind::Lighttpd, false},
};

INSTANTIATE_TEST_SUITE_P(Servers, GameLife, ::testing::ValuesIn(kPeers));

}  // namespace
}  // namespace corvelle::installer::testing
