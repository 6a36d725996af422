// Entries unpacked while the archive downloads, from the range server of
// tests/support: files land in staging before the last byte arrives, the bar
// never moves back, a bad archive fails with the same text as a whole
// download would give and leaves the installed release as it was, and a file
// replaced on the server between its end and its body comes whole.
#include <fstream>

#include "archive/zip_archive.h"
#include "install_fixture.h"
#include "library/file_index.h"
#include "release/internal/arriving_unpack.h"
#include "support/range_server.h"

namespace corvelle::installer::testing {
namespace {

using release::ArrivingUnpack;
using release::plan_unpack_from_directory;
namespace fs = std::filesystem;
using corvelle::testing::RangeServer;
using corvelle::testing::ServedFile;

constexpr const char* kTailRange = "bytes=-262144";
constexpr const char* kDeltaTailRange = "bytes=-65558";

using corvelle::testing::random_bytes;

class UnpackWhileDownloadingTest : public InstallFixture {
 protected:
  ServedFile served(const std::string& name, const std::vector<ZipEntrySpec>& entries, std::string etag) {
    return ServedFile{read_file(make_zip(scratch.path() / name, entries)), std::move(etag), ""};
  }

  // Game.exe first, then two packs of random data, stored as they are.
  std::vector<ZipEntrySpec> release(const std::string& version, unsigned seed) {
    return {{"Voyage/Game.exe", version},
            {"Voyage/a.pak", random_bytes(600000, seed), 0644, false},
            {"Voyage/b.pak", random_bytes(600000, seed + 1), 0644, false}};
  }

  Status install_from_server(std::optional<std::string> sha256 = std::nullopt, std::string exe = "Game.exe") {
    return install("voyage", range_server.url(), exe, "2.0.0", std::move(sha256));
  }

  fs::path game() const { return home.games() / "voyage"; }

  RangeServer range_server;
};

TEST_F(UnpackWhileDownloadingTest, EntriesLandInStagingBeforeTheLastByteAndTheBarNeverMovesBack) {
  const ServedFile file = served("v1.zip", release("v1", 1), "\"v1\"");
  range_server.set_file(file);
  // About two seconds for the whole archive.
  range_server.set_pace(file.body.size() / 2);
  std::optional<Status> installed;
  std::thread installing([&] { installed = install_from_server(); });

  const fs::path staged_exe = staging("voyage") / "files" / "Game.exe";
  std::error_code error;
  while (!fs::exists(staged_exe, error) && !installed)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::uint64_t downloaded_then = fs::file_size(staging("voyage") / "game.zip", error);
  installing.join();

  ASSERT_TRUE(*installed) << installed->error();
  EXPECT_LT(downloaded_then, file.body.size() / 2) << "Game.exe was written only after the download";
  EXPECT_EQ(read_file(game() / "Game.exe"), "v1");
  EXPECT_EQ(read_file(game() / "b.pak"), random_bytes(600000, 2));
  expect_no_leftovers("voyage");
  // The release's file index, taken from the archive's end, names its files.
  const auto index = library::load_file_index("voyage");
  ASSERT_TRUE(index && *index) << (index ? "no index" : index.error());
  EXPECT_EQ((*index)->top_folder, "Voyage");
  ASSERT_EQ((*index)->files.size(), 3u);
  EXPECT_EQ((*index)->files[0].path, "Game.exe");
  EXPECT_EQ((*index)->files[1].size, 600000u);
  const auto requests = range_server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, kTailRange);
  EXPECT_EQ(range_server.body_bytes_sent(), file.body.size());

  const auto progress = events.payloads("install-progress");
  ASSERT_FALSE(progress.empty());
  double fraction = 0;
  bool entries_during_download = false;
  for (const auto& event : progress) {
    EXPECT_GE(event["fraction"].get<double>(), fraction) << event.dump();
    fraction = event["fraction"];
    if (event["phase"] == "download" && event["entriesDone"].get<int>() > 0) entries_during_download = true;
  }
  EXPECT_TRUE(entries_during_download);
  EXPECT_DOUBLE_EQ(fraction, 1.0);
}

// The same bad archives as a whole download meets, now met while the archive
// arrives: the text is the whole-download order's, and nothing the player has
// changes.
TEST_F(UnpackWhileDownloadingTest, ABadArchiveFailsAsAWholeDownloadWouldAndTheInstalledReleaseStays) {
  range_server.set_file(served("v1.zip", release("v1", 1), "\"v1\""));
  ASSERT_TRUE(install_from_server());
  const auto before_tree = list_tree(game());
  const auto before_registry = registry();

  const ServedFile good = served("v2.zip", release("v2", 3), "\"v2\"");
  const std::string pack = random_bytes(600000, 3);
  ServedFile damaged_data = good;
  damaged_data.body[damaged_data.body.find(pack) + 300000] ^= 1;
  ServedFile damaged_header = good;
  // The local header's 30 fixed bytes come right before its name.
  damaged_header.body[damaged_header.body.find("Voyage/b.pak") - 30] = 'X';

  struct Case {
    const char* title;
    ServedFile file;
    std::optional<std::string> sha256;
    std::string exe;
    std::string error;
  };
  const Case cases[] = {
      {"a damaged entry", damaged_data, std::nullopt, "Game.exe", "Invalid checksum"},
      {"a damaged local header", damaged_header, std::nullopt, "Game.exe",
       "invalid Zip archive: Invalid local file header"},
      {"a checksum that does not match", good, std::string(64, '0'), "Game.exe", "Archive checksum mismatch"},
      {"an executable path that vanishes", good, std::nullopt, "/",
       "exe path became empty after normalization"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    range_server.set_file(c.file);
    const std::size_t requests_before = range_server.requests().size();
    const auto result = install_from_server(c.sha256, c.exe);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // The archive's end came first. An update that could go by delta (no
    // digest pinned) asks for the smaller end an entries-only fetch needs.
    EXPECT_EQ(range_server.requests()[requests_before].range, c.sha256 ? kTailRange : kDeltaTailRange);
    EXPECT_EQ(list_tree(game()), before_tree);
    EXPECT_EQ(read_file(game() / "Game.exe"), "v1");
    EXPECT_EQ(registry(), before_registry);
    expect_no_leftovers("voyage");
  }
}

TEST_F(UnpackWhileDownloadingTest, AnArchiveReplacedAfterItsEndWasFetchedComesWholeNeverMixed) {
  const ServedFile first = served("v1.zip", release("v1", 1), "\"v1\"");
  const ServedFile second = served("v2.zip", release("v2", 5), "\"v2\"");
  range_server.set_file(first);
  // The end comes from v1; the body request finds v2 on the server.
  range_server.schedule({1, second, std::nullopt});
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(read_file(game() / "Game.exe"), "v2");
  EXPECT_EQ(read_file(game() / "a.pak"), random_bytes(600000, 5));
  EXPECT_EQ(read_file(game() / "b.pak"), random_bytes(600000, 6));
  const auto requests = range_server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].if_range, "\"v1\"");
  expect_no_leftovers("voyage");
}

// A server without ETag or Last-Modified: the archive's end still comes
// first and the rest by a range; each entry is checked against the end's
// directory as it unpacks, and the end, read again, must be the same.
TEST_F(UnpackWhileDownloadingTest, WithoutValidatorsTheEndIsReadAgainAndMustBeTheSame) {
  const ServedFile file = served("v1.zip", release("v1", 1), "");
  range_server.set_file(file);
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(read_file(game() / "Game.exe"), "v1");
  EXPECT_EQ(read_file(game() / "b.pak"), random_bytes(600000, 2));
  const auto requests = range_server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].range, kTailRange);
  ASSERT_TRUE(requests[1].range);
  EXPECT_TRUE(requests[1].range->starts_with("bytes=0-"));
  EXPECT_TRUE(requests[2].range);
  for (const auto& request : requests) EXPECT_FALSE(request.if_range);
  expect_no_leftovers("voyage");
}

TEST_F(UnpackWhileDownloadingTest, WithoutValidatorsAnArchiveReplacedByOneOfTheSameLengthComesWhole) {
  const ServedFile first = served("v1.zip", release("v1", 1), "");
  const ServedFile second = served("v2.zip", release("v2", 5), "");
  ASSERT_EQ(first.body.size(), second.body.size());
  range_server.set_file(first);
  range_server.schedule({1, second, std::nullopt});
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(read_file(game() / "Game.exe"), "v2");
  EXPECT_EQ(read_file(game() / "a.pak"), random_bytes(600000, 5));
  EXPECT_EQ(read_file(game() / "b.pak"), random_bytes(600000, 6));
  EXPECT_FALSE(range_server.requests().back().range) << "the last request is the whole archive";
  expect_no_leftovers("voyage");
}

// The unpacking starts before the download has created the archive's file,
// and follows it as it grows piece by piece.
TEST(ArrivingUnpack, FollowsAFileThatDoesNotExistYetAsItGrows) {
  TempFolder folder;
  const std::string bytes = read_file(
      make_zip(folder.path() / "made.zip", {{"Game.exe", "run"}, {"data.pak", random_bytes(300000, 7)}}));
  const auto whole = archive::ZipArchive::open(folder.path() / "made.zip");
  ASSERT_TRUE(whole) << whole.error();
  auto directory = std::make_shared<archive::ZipDirectory>();
  for (std::size_t i = 0; i < (*whole)->entry_count(); ++i) directory->entries.push_back((*whole)->record(i));
  const auto plan = plan_unpack_from_directory(*directory);
  ASSERT_TRUE(plan) << plan.error();

  const fs::path arriving = folder.path() / "arriving.zip";
  ArrivingUnpack unpacking(arriving, directory, *plan, folder.path() / "files", {});
  ASSERT_TRUE(unpacking.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ofstream out(arriving, std::ios::binary);
  for (std::size_t at = 0; at < bytes.size(); at += 50000) {
    out.write(bytes.data() + at,
              static_cast<std::streamsize>(std::min<std::size_t>(50000, bytes.size() - at)));
    out.flush();
    unpacking.in_place(std::min<std::size_t>(at + 50000, bytes.size()));
  }
  const auto finished = unpacking.finish();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(read_file(folder.path() / "files" / "Game.exe"), "run");
  EXPECT_EQ(read_file(folder.path() / "files" / "data.pak"), random_bytes(300000, 7));
}

}  // namespace
}  // namespace corvelle::installer::testing
