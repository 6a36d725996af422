// verify_game and repair_game end to end through corvelle-cli serve: a game
// installed from the range server, damaged on disk, checked with its
// progress events, repaired, and deleted with its file index.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "serve_process.h"
#include "support/files.h"
#include "support/range_server.h"
#include "support/temp_folder.h"
#include "temp_data_home.h"

namespace {

namespace fs = std::filesystem;
using corvelle::testing::ServeProcess;
using nlohmann::json;

// Runs one long scenario in which each request depends on what the earlier ones left on disk. A
// three-file archive is built and served over HTTP, a child process installs it, and the test then
// edits the installed folder directly and compares the child's answers with that known damage.
// Requests are matched to answers by id, so the ids need not rise in order, but each answer is
// awaited before the disk or the next step is touched.
json call(int id, const std::string& command, const json& args) {
  return {{"id", id}, {"cmd", command}, {"args", args}};
}

TEST(CliRepair, VerifyFindsTheDamageRepairMendsItAndDeleteTakesTheIndex) {
  corvelle::testing::TempDataHome data;
  corvelle::testing::TempFolder scratch;
  const auto archive = scratch.path() / "game.zip";
  // The random bytes of data.pak do not deflate, so the archive stays above 2 MiB and the later
  // limit on sent bytes means something. run.sh goes in first, far before the archive's end;
  // lvl/1.dat goes in last, close to it.
  const std::string make =
      "python3 -c \"import os, zipfile; z = zipfile.ZipFile('" + archive.string() +
      "', 'w', zipfile.ZIP_DEFLATED); z.writestr('Game/run.sh', 'v1'); "
      "z.writestr('Game/data.pak', os.urandom(1 << 21)); z.writestr('Game/lvl/1.dat', 'one' * "
      "1000); z.close()\"";
  ASSERT_EQ(std::system(make.c_str()), 0);
  corvelle::testing::RangeServer server;
  server.set_file({corvelle::testing::read_file(archive), "\"demo-1\"", ""});
  // The manifest names paths as they are in the archive; on disk the leading Game/ is gone, so
  // Game/run.sh becomes demo/run.sh.
  const json manifest = {{"id", "demo"}, {"version", "1.0"}, {"exe", "Game/run.sh"}, {"zip", server.url()}};

  // Declared last so that it is destroyed first: the child is killed before the server and the
  // folders it uses go away.
  ServeProcess serve;
  serve.send(call(1, "install_game", {{"manifest", manifest}}).dump());
  ASSERT_EQ(serve.answer_to(1), json({{"id", 1}, {"ok", nullptr}}));
  const fs::path game = data.games() / "demo";
  const std::string level = corvelle::testing::read_file(game / "lvl" / "1.dat");
  corvelle::testing::write_file(game / "lvl" / "1.dat", "tampered");
  fs::remove(game / "run.sh");

  // Drops the install's events, so the last one checked below can only come from the verification.
  serve.m_events.clear();
  serve.send(call(2, "verify_game", {{"gameId", "demo"}}).dump());
  EXPECT_EQ(serve.answer_to(2),
            json({{"id", 2}, {"ok", {{"checked", 3}, {"damaged", {"lvl/1.dat"}}, {"missing", {"run.sh"}}}}}));
  ASSERT_FALSE(serve.m_events.empty());
  EXPECT_EQ(serve.m_events.back()["event"], "verify-progress");
  EXPECT_EQ(serve.m_events.back()["payload"]["filesDone"], 3);

  // The server's count is cumulative and already holds the install, so only the difference
  // measures the repair.
  const std::uint64_t sent_before = server.body_bytes_sent();
  serve.send(call(3, "repair_game", {{"manifest", manifest}}).dump());
  EXPECT_EQ(serve.answer_to(3), json({{"id", 3}, {"ok", nullptr}}));
  EXPECT_LT(server.body_bytes_sent() - sent_before, 512u * 1024)
      << "the 2 MiB of data.pak stay on the server; the archive's end is 256 KiB";
  EXPECT_EQ(corvelle::testing::read_file(game / "lvl" / "1.dat"), level);
  EXPECT_EQ(corvelle::testing::read_file(game / "run.sh"), "v1");
  // The executable starts again, as after the install.
  EXPECT_NE(fs::status(game / "run.sh").permissions() & fs::perms::owner_exec, fs::perms::none);

  serve.send(call(4, "verify_game", {{"gameId", "demo"}}).dump());
  // Empty lists need json::array(), as empty braces would not make an array.
  EXPECT_EQ(
      serve.answer_to(4),
      json({{"id", 4}, {"ok", {{"checked", 3}, {"damaged", json::array()}, {"missing", json::array()}}}}));
  json other_version = manifest;
  other_version["version"] = "1.1";
  serve.send(call(5, "repair_game", {{"manifest", other_version}}).dump());
  EXPECT_EQ(serve.answer_to(5), json({{"id", 5}, {"error", "Repair needs the installed version"}}));

  // The player's own file counts in the room the game takes.
  corvelle::testing::write_file(game / "saves" / "slot.sav", std::string(1000, 's'));
  serve.send(call(8, "get_disk_usage", {{"gameId", "demo"}}).dump());
  // 2 for run.sh, 2097152 for data.pak, 3000 for lvl/1.dat and 1000 for the save: 2101154 bytes.
  EXPECT_EQ(serve.answer_to(8), json({{"id", 8}, {"ok", {{"bytes", 2 + (1 << 21) + 3000 + 1000}}}}));

  serve.send(call(6, "delete_game", {{"gameId", "demo"}}).dump());
  EXPECT_EQ(serve.answer_to(6), json({{"id", 6}, {"ok", nullptr}}));
  EXPECT_FALSE(fs::exists(data.studio() / "Index" / "demo.json"));
  // Also shows that the index is gone for the launcher itself, not just absent from the path
  // tested above.
  serve.send(call(7, "verify_game", {{"gameId", "demo"}}).dump());
  EXPECT_EQ(serve.answer_to(7), json({{"id", 7}, {"error", "No file index for this game"}}));
  serve.send(call(9, "get_disk_usage", {{"gameId", "demo"}}).dump());
  EXPECT_EQ(serve.answer_to(9), json({{"id", 9}, {"error", "Game not installed"}}));
}

}  // namespace
