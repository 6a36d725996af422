// get_kept_downloads and discard_download through corvelle-cli serve: a
// download paused in one run is listed in the next, and discarding it makes
// the next install start from the first byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "serve_process.h"
#include "support/files.h"
#include "support/range_server.h"
#include "support/temp_folder.h"
#include "temp_data_home.h"
#include "zipped_game.h"

namespace {

namespace fs = std::filesystem;
using corvelle::testing::ServeProcess;
using corvelle::testing::TempDataHome;
using nlohmann::json;

constexpr const char* kInProgress = "Install in progress: pause or cancel it first";

// A reply repeats the id of its request and has either `ok` or `error`. A command with nothing to
// return answers `ok` with null.
json answer(const json& id, const json& ok) { return {{"id", id}, {"ok", ok}}; }
json error(const json& id, const std::string& text) { return {{"id", id}, {"error", text}}; }
// The test picks the id and later finds the reply by it, so ids must not repeat within one serve
// process.
json request(int id, const std::string& cmd, const json& args) {
  return {{"id", id}, {"cmd", cmd}, {"args", args}};
}

// Each game has its own folder here, holding the partial game.zip and the download.json that
// describes it.
fs::path staging(const TempDataHome& data, const std::string& game_id) {
  return data.games() / ".corvelle" / "Staging" / game_id;
}

TEST(CliKeptDownloads, PausedDownloadIsListedAfterARestartAndDiscardingItStartsTheNextInstallOver) {
  TempDataHome data;
  corvelle::testing::TempFolder scratch;
  const std::string body = corvelle::testing::python_zipped_game(scratch.path() / "game.zip", "Game/run.sh",
                                                                 "v1", "Game/data.pak");
  ASSERT_FALSE(body.empty());
  corvelle::testing::RangeServer server;
  server.set_file({body, "\"demo-1\"", ""});
  // Slows the server in proportion to the body, so that the install is still running while
  // requests 2 to 4 are handled.
  server.set_pace(body.size() / 4);
  const json manifest = {{"id", "demo"}, {"exe", "Game/run.sh"}, {"zip", server.url()}};

  {
    // The inner scope ends this process before the second one starts on the same data folder.
    ServeProcess serve;
    serve.send(request(1, "install_game", {{"manifest", manifest}}).dump());
    // Waits until bytes are arriving. Sent earlier, the requests below could be handled before
    // there is a download to protect or pause.
    ASSERT_TRUE(serve.next_bytes_event().is_object());
    // The running install's file is not a kept download, and is not taken away.
    serve.send(request(2, "get_kept_downloads", json::object()).dump());
    EXPECT_EQ(serve.answer_to(2), answer(2, json::object()));
    serve.send(request(3, "discard_download", {{"gameId", "demo"}}).dump());
    EXPECT_EQ(serve.answer_to(3), error(3, kInProgress));
    // Cancelling works as a pause: the request itself succeeds, the install request still open
    // from the start ends with "Install paused", and the partial file stays.
    serve.send(request(4, "cancel_install", {{"gameId", "demo"}}).dump());
    EXPECT_EQ(serve.answer_to(4), answer(4, nullptr));
    EXPECT_EQ(serve.answer_to(1), error(1, "Install paused"));
    serve.close_input();
    EXPECT_EQ(serve.wait(), 0);
  }
  // Read after the process has exited, so the size can no longer change.
  const auto kept_bytes = fs::file_size(staging(data, "demo") / "game.zip");
  ASSERT_GT(kept_bytes, 0u);
  // A complete file would mean the pause came too late, and the rest of the test would show
  // nothing about partial downloads.
  ASSERT_LT(kept_bytes, body.size());

  ServeProcess serve;
  serve.send(request(1, "get_kept_downloads", json::object()).dump());
  // `bytes` is the size of the file on disk, while `total` is the full length the first run
  // learned from the server.
  EXPECT_EQ(serve.answer_to(1), answer(1, {{"demo", {{"bytes", kept_bytes}, {"total", body.size()}}}}));
  serve.send(request(2, "discard_download", {{"gameId", "demo"}}).dump());
  EXPECT_EQ(serve.answer_to(2), answer(2, nullptr));
  // The game's whole staging folder goes, the record included, not just the partial file.
  EXPECT_FALSE(fs::exists(staging(data, "demo")));
  serve.send(request(3, "get_kept_downloads", json::object()).dump());
  EXPECT_EQ(serve.answer_to(3), answer(3, json::object()));
  // Nothing kept is no failure.
  serve.send(request(4, "discard_download", {{"gameId", "demo"}}).dump());
  EXPECT_EQ(serve.answer_to(4), answer(4, nullptr));

  server.set_pace(0);
  // Drops earlier events, so that back() below can only belong to this install.
  serve.m_events.clear();
  serve.send(request(5, "install_game", {{"manifest", manifest}}).dump());
  EXPECT_EQ(serve.answer_to(5), answer(5, nullptr));
  ASSERT_FALSE(serve.m_events.empty());
  // A resumed download would give the kept size here instead of 0.
  EXPECT_EQ(serve.m_events.back()["payload"]["resumedFrom"], 0);
  serve.close_input();
  EXPECT_EQ(serve.wait(), 0);
  EXPECT_EQ(corvelle::testing::read_file(data.games() / "demo" / "run.sh"), "v1");
}

// What earlier runs may have left in staging, side by side: only downloads a
// resume could use are listed, with a null total when the server gave no length.
TEST(CliKeptDownloads, ListsOnlyDownloadsAResumeCouldUse) {
  TempDataHome data;
  struct Left {
    const char* game_id;
    std::string zip;
    const char* record;  // nullptr: no record
  };
  // The first two can be resumed: one with a quoted validator and a length, one with a date and no
  // length. Each of the others lacks one thing: a validator, any bytes, a record, or a record that
  // parses.
  const Left left[] = {
      {"with-length", std::string(100, 'a'),
       R"({"url":"http://127.0.0.1:1/a.zip","validator":"\"v1\"","length":400})"},
      {"no-length", std::string(7, 'b'),
       R"({"url":"http://127.0.0.1:1/b.zip","validator":"Tue, 01 Dec 2026 10:00:00 GMT"})"},
      {"no-validator", std::string(9, 'c'),
       R"({"url":"http://127.0.0.1:1/c.zip","validator":"","length":400})"},
      {"empty-file", "", R"({"url":"http://127.0.0.1:1/d.zip","validator":"\"v1\"","length":400})"},
      {"no-record", std::string(5, 'e'), nullptr},
      {"bad-record", std::string(5, 'f'), "not json"},
  };
  for (const auto& game : left) {
    corvelle::testing::write_file(staging(data, game.game_id) / "game.zip", game.zip);
    // For nullptr no file is written at all, which is a different case from a record with
    // unreadable content.
    if (game.record != nullptr)
      corvelle::testing::write_file(staging(data, game.game_id) / "download.json", game.record);
  }
  ServeProcess serve;
  serve.send(request(1, "get_kept_downloads", json::object()).dump());
  // The sizes come from the files, 7 and 100 bytes. The four unusable folders are left out without
  // turning the answer into an error.
  EXPECT_EQ(serve.answer_to(1), answer(1, {{"no-length", {{"bytes", 7}, {"total", nullptr}}},
                                           {"with-length", {{"bytes", 100}, {"total", 400}}}}));
  // A missing argument fails only this request: the process still ends with exit code 0 below.
  serve.send(request(2, "discard_download", json::object()).dump());
  EXPECT_EQ(serve.answer_to(2),
            error(2,
                  "invalid args `gameId` for command `discard_download`: command discard_download missing "
                  "required key gameId"));
  serve.close_input();
  EXPECT_EQ(serve.wait(), 0);
}

TEST(CliKeptDownloads, NoGamesRootYetMeansNothingKept) {
  TempDataHome data;
  ServeProcess serve;
  serve.send(request(1, "get_kept_downloads", json::object()).dump());
  EXPECT_EQ(serve.answer_to(1), answer(1, json::object()));
  serve.close_input();
  EXPECT_EQ(serve.wait(), 0);
  // Listing on a fresh data folder must answer with an empty object and leave the disk as it was.
  EXPECT_FALSE(fs::exists(data.studio()));
}

}  // namespace
