// repair_game against cpp-httplib's own range support (multipart/byteranges
// answers it makes itself), on every platform: the Windows build runs it
// under Wine, where the sparse copy of the archive is Windows' own code.
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "installer/install_game.h"
#include "integrity/repair_game.h"
#include "integrity/verify_game.h"
#include "library/file_index.h"
#include "library/store.h"
#include "support.h"

namespace corvelle::integrity {
namespace {

namespace fs = std::filesystem;
using installer::testing::DataHome;
using installer::testing::make_zip;
using installer::testing::read_file;
using installer::testing::RecordingSink;
using installer::testing::TempFolder;
using installer::testing::TestServer;
using installer::testing::write_file;

TEST(RepairThroughAnyRangeServer, FetchesTheTwoDamagedEntriesInOneRequestAndPutsThemBack) {
  DataHome home;
  TempFolder scratch;
  TestServer server;
  std::mutex mutex;
  std::vector<std::string> ranges;
  std::string archive;
  server.routes().Get("/tagged/game.zip", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    ranges.push_back(request.get_header_value("Range"));
    response.set_header("ETag", "\"one\"");
    response.set_content(archive, "application/zip");
  });
  server.start();
  std::mt19937 generator(5);
  std::string noise(300 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(generator());
  archive = read_file(make_zip(
      scratch.path() / "game.zip",
      {{"Game/run.exe", "MZ game"}, {"Game/big.pak", noise, 0644, false}, {"Game/text/small.txt", "abc"}}));
  const release::Manifest manifest{"demo", "1", "Game/run.exe", server.url("/tagged/game.zip"), std::nullopt};
  RecordingSink events;
  const auto installed = installer::install_game(manifest, events);
  ASSERT_TRUE(installed) << installed.error();

  const fs::path game = home.games() / "demo";
  write_file(game / "text" / "small.txt", "abd");
  fs::remove(game / "run.exe");
  const std::size_t requests_before = ranges.size();
  const auto repaired = repair_game(manifest, events);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(read_file(game / "run.exe"), "MZ game");
  EXPECT_EQ(read_file(game / "text" / "small.txt"), "abc");
  EXPECT_EQ(read_file(game / "big.pak"), noise);

  // The archive's end, then both entries in one request: big.pak stays.
  std::lock_guard lock(mutex);
  ASSERT_EQ(ranges.size() - requests_before, 2u);
  EXPECT_TRUE(ranges[requests_before].starts_with("bytes=-")) << ranges[requests_before];
  EXPECT_NE(ranges[requests_before + 1].find(','), std::string::npos) << ranges[requests_before + 1];
}

// On Windows "demo." is the folder of game "demo": a repair under that name,
// whatever the registry and the index say, is refused before it reads or
// writes anything.
#ifdef _WIN32
TEST(RepairOnWindows, NamesThatWindowsAltersAreProtected) {
  DataHome home;
  const fs::path game = home.games() / "demo";
  write_file(game / "run.exe", "damaged");
  for (const std::string id : {"demo.", "demo ", "...", "nul"}) {
    ASSERT_TRUE(
        library::save_registry({{id, {"1", "run.exe", corvelle::testing::path_utf8(home.games() / id)}}}));
    // Windows cannot keep an index under some of these names ("nul.json" is
    // the device); the repair must refuse before it would look for one anyway.
    (void)library::save_file_index(id, library::FileIndex{std::nullopt, {{"run.exe", 7, 0x1234}}});
    RecordingSink events;
    const release::Manifest manifest{id, "1", "run.exe", "http://127.0.0.1:9/game.zip", std::nullopt};
    const auto repaired = repair_game(manifest, events);
    ASSERT_FALSE(repaired) << id;
    EXPECT_EQ(repaired.error(), "Protected path") << id;
    EXPECT_TRUE(events.wait_for(0).empty()) << id;
    EXPECT_EQ(read_file(game / "run.exe"), "damaged") << id;
  }
}
#endif

}  // namespace
}  // namespace corvelle::integrity
