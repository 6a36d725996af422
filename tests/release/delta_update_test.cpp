// Updates that fetch only what changed, against the range server of
// tests/support, which counts the bytes it sends. Each update first fetches
// the archive's end (its last 64 KiB), so the releases here are a few MiB
// of random (incompressible, stored) data.
#include <thread>

#include "install_fixture.h"
#include "installer/install_pause.h"
#include "release/internal/sha256.h"
#include "support/range_server.h"
#include "support/scoped_env.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "posix/cli_install_process.h"
#endif

namespace corvelle::installer::testing {
namespace {

using release::kInstallPaused;
using release::Sha256;
namespace fs = std::filesystem;
using corvelle::testing::RangeServer;
using corvelle::testing::RangeSupport;
using corvelle::testing::ResponseFault;
using corvelle::testing::ScheduledChange;
using corvelle::testing::ServedFile;

constexpr std::size_t kMiB = 1 << 20;

std::string digest_of(const std::string& bytes) {
  Sha256 digest;
  digest.update(std::as_bytes(std::span(bytes.data(), bytes.size())));
  return digest.finish_hex();
}

using corvelle::testing::random_bytes;

using Release = std::vector<std::pair<std::string, std::string>>;

// Two data packs that stay, a movie that changes, a file that goes and one
// that comes: what the second release changes is about a fifth of it.
const Release kFirst = {{"Game.exe", "game 1"},
                        {"packs/a.pak", random_bytes(2 * kMiB, 1)},
                        {"packs/b.pak", random_bytes(2 * kMiB, 2)},
                        {"media/intro.webm", random_bytes(kMiB, 3)},
                        {"old.txt", "only in the first release"}};
const Release kSecond = {{"Game.exe", "game 2"},
                         {"packs/a.pak", random_bytes(2 * kMiB, 1)},
                         {"packs/b.pak", random_bytes(2 * kMiB, 2)},
                         {"media/intro.webm", random_bytes(kMiB, 4)},
                         {"new.txt", "only in the second release"}};

class DeltaUpdate : public InstallFixture {
 protected:
  ServedFile archive(const Release& release, const std::string& etag) {
    std::vector<ZipEntrySpec> entries;
    for (const auto& [name, data] : release) entries.push_back({"Game/" + name, data, 0644, false});
    const auto file = make_zip(scratch.path() / (etag.substr(1, etag.size() - 2) + ".zip"), entries);
    return ServedFile{read_file(file), etag, "Wed, 16 Dec 2026 09:00:00 GMT"};
  }

  Status install_release(const std::string& version, std::optional<std::string> sha256 = std::nullopt) {
    return install("game", range_server.url(), "Game.exe", version, std::move(sha256));
  }

  // The first release installed; then the server offers the second.
  ServedFile first_installed_then_second_offered() {
    range_server.set_file(archive(kFirst, "\"v1\""));
    EXPECT_TRUE(install_release("1.0.0"));
    const ServedFile second = archive(kSecond, "\"v2\"");
    range_server.set_file(second);
    m_sent_before = range_server.body_bytes_sent();
    return second;
  }

  std::uint64_t sent_since() const { return range_server.body_bytes_sent() - m_sent_before; }

  void expect_game_is(const Release& release) {
    std::vector<std::string> expected = {"game/"};
    for (const auto& [name, data] : release) {
      EXPECT_EQ(read_file(home.games() / "game" / platform_path(name)), data) << name;
      for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        expected.push_back("game/" + name.substr(0, slash + 1));
      expected.push_back("game/" + name);
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(games_root_tree(), expected);
  }

  static fs::path platform_path(const std::string& name) { return corvelle::testing::utf8_path(name); }

  corvelle::testing::ScopedEnv m_retry_unit{"CORVELLE_DOWNLOAD_RETRY_UNIT_MS", "10"};
  RangeServer range_server;
  std::uint64_t m_sent_before = 0;
};

TEST_F(DeltaUpdate, FetchesOnlyTheChangedEntriesAndLeavesExactlyTheNewRelease) {
  const ServedFile second = first_installed_then_second_offered();
  ASSERT_TRUE(install_release("2.0.0"));
  expect_game_is(kSecond);
  EXPECT_EQ(registry().at("game").version, "2.0.0");
  // The end (64 KiB, the central directory in it) and the changed entries
  // (a 1 MiB movie, two small files) of a 5 MiB archive.
  EXPECT_LT(sent_since(), kMiB + 64 * 1024 + 64 * 1024) << "of " << second.body.size();
  expect_no_leftovers("game");

  // The next update starts from the new release's own index.
  range_server.set_file(archive(kFirst, "\"v3\""));
  m_sent_before = range_server.body_bytes_sent();
  ASSERT_TRUE(install_release("3.0.0"));
  expect_game_is(kFirst);
  EXPECT_LT(sent_since(), kMiB + 64 * 1024 + 64 * 1024);
}

TEST_F(DeltaUpdate, AFileThePlayerChangedIsFetchedNotLinked) {
  first_installed_then_second_offered();
  const fs::path pack = home.games() / "game" / "packs" / "a.pak";
  std::string changed = read_file(pack);
  changed[1000] = static_cast<char>(changed[1000] ^ 0x5a);
  corvelle::testing::write_file(pack, changed);

  ASSERT_TRUE(install_release("2.0.0"));
  expect_game_is(kSecond);
  EXPECT_GT(sent_since(), 3 * kMiB) << "the changed pack (2 MiB) and the movie (1 MiB) were fetched";
}

struct Fallback {
  const char* name;
  std::optional<RangeSupport> support_after_end;
  bool archive_changes_after_end;
  bool digest_pinned;
};

class DeltaFallback : public DeltaUpdate, public ::testing::WithParamInterface<Fallback> {};

TEST_P(DeltaFallback, FetchesTheWholeArchiveAndInstallsTheSameRelease) {
  const ServedFile second = first_installed_then_second_offered();
  const ServedFile third = archive(kFirst, "\"v3\"");
  const std::size_t next_request = range_server.requests().size() + 1;
  if (GetParam().support_after_end)
    range_server.schedule({next_request, std::nullopt, GetParam().support_after_end});
  if (GetParam().archive_changes_after_end) range_server.schedule({next_request, third, std::nullopt});
  std::optional<std::string> digest;
  if (GetParam().digest_pinned) digest = digest_of(second.body);

  ASSERT_TRUE(install_release("2.0.0", digest));
  // Never a mix of two archives: the one the whole download brought.
  expect_game_is(GetParam().archive_changes_after_end ? kFirst : kSecond);
  EXPECT_GE(sent_since(), second.body.size());
  expect_no_leftovers("game");
}

const Fallback kFallbacks[] = {
    {"RangesDroppedAfterTheEnd", RangeSupport::Ignored, false, false},
    {"ArchiveReplacedAfterTheEnd", std::nullopt, true, false},
    {"DigestPinned", std::nullopt, false, true},
};
INSTANTIATE_TEST_SUITE_P(Updates, DeltaFallback, ::testing::ValuesIn(kFallbacks),
                         [](const auto& test) { return std::string(test.param.name); });

// Where studios host archives: whatever the server does with several
// ranges, and without validators, the update still fetches only what
// changed (no request goes without a range) and leaves exactly the new
// release.
struct Host {
  const char* name;
  corvelle::testing::SeveralRanges several;
  bool validators;
};

class DeltaOnHosts : public DeltaUpdate, public ::testing::WithParamInterface<Host> {};

TEST_P(DeltaOnHosts, FetchesOnlyTheChangedEntries) {
  range_server.set_several_ranges(GetParam().several);
  ServedFile second = first_installed_then_second_offered();
  if (!GetParam().validators) second.etag = second.last_modified = "";
  range_server.set_file(second);
  const std::size_t first_request = range_server.requests().size();
  ASSERT_TRUE(install_release("2.0.0"));
  expect_game_is(kSecond);
  const auto requests = range_server.requests();
  for (std::size_t i = first_request; i < requests.size(); ++i) {
    EXPECT_TRUE(requests[i].range) << "request " << i << " asked for the whole archive";
    // The end's first request has nothing to name yet.
    if (i > first_request) {
      EXPECT_EQ(requests[i].if_range.has_value(), GetParam().validators);
    }
  }
  expect_no_leftovers("game");
}

using corvelle::testing::SeveralRangesManner;
const Host kHosts[] = {
    {"WholeFileForSeveralRanges", {SeveralRangesManner::WholeFile}, true},
    {"FirstRangeOnly", {SeveralRangesManner::FirstRangeOnly}, true},
    {"Refused400", {SeveralRangesManner::Refused, 400}, true},
    {"NoAnswerToSeveralRanges", {SeveralRangesManner::NoAnswer}, true},
    {"WithoutValidators", {}, false},
    {"WithoutValidatorsWholeFileForSeveralRanges", {SeveralRangesManner::WholeFile}, false},
};
INSTANTIATE_TEST_SUITE_P(Updates, DeltaOnHosts, ::testing::ValuesIn(kHosts),
                         [](const auto& test) { return std::string(test.param.name); });

// Without validators only the length ties the fetched entries to the end
// that was read: an archive replaced by another of the same length is
// caught (by the entries' CRC-32 and the end read again) and comes whole.
TEST_F(DeltaUpdate, WithoutValidatorsAnArchiveReplacedByOneOfTheSameLengthComesWhole) {
  ServedFile second = first_installed_then_second_offered();
  Release other = kSecond;
  other[3].second = random_bytes(kMiB, 9);  // the movie, same size
  ServedFile replaced = archive(other, "\"x\"");
  ASSERT_EQ(replaced.body.size(), second.body.size());
  second.etag = second.last_modified = replaced.etag = replaced.last_modified = "";
  range_server.set_file(second);
  // The end is the second release's; what follows is the other one's.
  range_server.schedule({range_server.requests().size() + 1, replaced, std::nullopt});
  ASSERT_TRUE(install_release("2.0.0"));
  expect_game_is(other);
  EXPECT_FALSE(range_server.requests().back().range) << "the last request is the whole archive";
  expect_no_leftovers("game");
}

// What a killed update leaves: nothing has moved until the swap.
TEST_F(DeltaUpdate, AnUpdateStoppedWhileFetchingLeavesTheInstalledReleasePlayable) {
  first_installed_then_second_offered();
  const std::size_t requests_before = range_server.requests().size();
  range_server.add_fault({ResponseFault::Kind::None, 0});  // the end
  range_server.add_fault({ResponseFault::Kind::Stall, 1000});
  std::optional<Status> updated;
  std::thread updating([&] { updated = install_release("2.0.0"); });
  ASSERT_TRUE(range_server.wait_for_requests(requests_before + 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(pause_install("game"));
  updating.join();
  ASSERT_TRUE(updated.has_value());
  EXPECT_EQ(updated->error(), kInstallPaused);
  expect_game_is(kFirst);
  EXPECT_EQ(registry().at("game").version, "1.0.0");
}

#ifndef _WIN32
// A launcher killed while an update fetches what changed: nothing has moved,
// and the next update, from the same index, finishes.
TEST_F(DeltaUpdate, AKilledUpdateLeavesTheInstalledReleasePlayableAndTheNextOneFinishes) {
  first_installed_then_second_offered();
  const std::size_t requests_before = range_server.requests().size();
  range_server.add_fault({ResponseFault::Kind::None, 0});  // the end
  range_server.add_fault({ResponseFault::Kind::Stall, 1000});
  const pid_t pid = spawn_cli_install(
      {{"id", "game"}, {"version", "2.0.0"}, {"exe", "Game.exe"}, {"zip", range_server.url()}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(range_server.wait_for_requests(requests_before + 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill_and_reap(pid);
  // The work folder stays for the next install to clear; the game is whole.
  for (const auto& [name, data] : kFirst)
    EXPECT_EQ(read_file(home.games() / "game" / platform_path(name)), data);
  EXPECT_EQ(registry().at("game").version, "1.0.0");

  m_sent_before = range_server.body_bytes_sent();
  ASSERT_TRUE(install_release("2.0.0"));
  expect_game_is(kSecond);
  EXPECT_LT(sent_since(), kMiB + 64 * 1024 + 64 * 1024);
}

// A link that a game or a player put in the game folder, where an indexed
// file was or on the way to it, pointing at files that hold the indexed
// bytes: the update reuses nothing through it and sets no mode through it.
// Those entries are fetched, the files outside keep their mode, and the new
// release holds files of its own.
class DeltaThroughALink : public DeltaUpdate, public ::testing::WithParamInterface<bool> {};

TEST_P(DeltaThroughALink, IsFetchedAndWhatItPointsToKeepsItsMode) {
  const bool link_the_folder = GetParam();
  ::umask(022);
  first_installed_then_second_offered();
  const fs::path packs = home.games() / "game" / "packs";
  const fs::path elsewhere = home.root() / "elsewhere";
  fs::create_directories(elsewhere);
  for (const char* pack : {"a.pak", "b.pak"}) {
    fs::copy_file(packs / pack, elsewhere / pack);
    fs::permissions(elsewhere / pack, fs::perms(0600));
  }
  if (link_the_folder) {
    fs::remove_all(packs);
    fs::create_directory_symlink(elsewhere, packs);
  } else {
    fs::remove(packs / "a.pak");
    fs::create_symlink(elsewhere / "a.pak", packs / "a.pak");
  }

  ASSERT_TRUE(install_release("2.0.0"));
  expect_game_is(kSecond);
  for (const char* pack : {"a.pak", "b.pak"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(packs / pack))) << pack;
    EXPECT_EQ(fs::status(elsewhere / pack).permissions(), fs::perms(0600)) << pack;
    EXPECT_EQ(read_file(elsewhere / pack), std::string(kFirst[pack[0] == 'a' ? 1 : 2].second)) << pack;
  }
  // The linked packs (2 MiB each) came from the server, with the movie (1 MiB).
  EXPECT_GT(sent_since(), (link_the_folder ? 5 : 3) * kMiB);
}

INSTANTIATE_TEST_SUITE_P(Updates, DeltaThroughALink, ::testing::Bool(), [](const auto& test) {
  return std::string(test.param ? "LinkOnTheWay" : "LinkWhereTheFileWas");
});
#endif

}  // namespace
}  // namespace corvelle::installer::testing
