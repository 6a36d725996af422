// The games the launcher starts, followed through corvelle-cli serve with
// real processes: stand-in games are /bin/sh scripts that leave a note of
// their process ids and run until the test lets them go.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "serve_process.h"
#include "support/files.h"
#include "support/range_server.h"
#include "temp_data_home.h"
#include "zipped_game.h"

namespace {

namespace fs = std::filesystem;
using corvelle::testing::ServeProcess;
using corvelle::testing::TempDataHome;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRunning = "Game is running: close it first";

json call(int id, const std::string& command, const json& args = json::object()) {
  return {{"id", id}, {"cmd", command}, {"args", args}};
}
json answer(int id, const json& ok) { return {{"id", id}, {"ok", ok}}; }
json error(int id, const std::string& text) { return {{"id", id}, {"error", text}}; }
json game_id(const std::string& id) { return {{"gameId", id}}; }

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

// Waits for a process to be gone; the guard is for one that never goes,
// long enough for a loaded machine.
bool gone(pid_t pid) {
  for (int tries = 0; tries < 1200 && process_exists(pid); ++tries) std::this_thread::sleep_for(50ms);
  return !process_exists(pid);
}

// The game "demo", installed with `script` as its executable. Each process
// of the game the script starts writes its pid to a line of `pids`, and
// runs until a file named by its pid appears in `releases`.
class RunningGamesTest : public ::testing::Test {
 protected:
  void install(const std::string& script) {
    fs::create_directories(m_data.games() / "demo");
    fs::create_directories(m_releases);
    const fs::path exe = m_data.games() / "demo" / "start.sh";
    corvelle::testing::write_file(
        exe, "#!/bin/sh\nPIDS='" + m_pids.string() + "'\nRELEASES='" + m_releases.string() + "'\n" + script);
    fs::permissions(exe, fs::perms::owner_all);
    m_data.write_registry(json({{"demo",
                                 {{"version", "1"},
                                  {"exe_relative_path", "start.sh"},
                                  {"install_dir", (m_data.games() / "demo").string()}}}})
                              .dump());
  }

  // Waits for `count` pids to be noted.
  std::vector<pid_t> pids(std::size_t count) {
    for (int tries = 0; tries < 600; ++tries) {
      std::vector<pid_t> found;
      std::ifstream file(m_pids);
      for (pid_t pid = 0; file >> pid;) found.push_back(pid);
      if (found.size() >= count) return found;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  void release(pid_t pid) { corvelle::testing::write_file(m_releases / std::to_string(pid), ""); }

  // A failed test must not leave its stand-in games behind: they hold the
  // test's output open, and the test run would wait for them.
  void TearDown() override {
    std::ifstream file(m_pids);
    for (pid_t pid = 0; file >> pid;) ::kill(pid, SIGKILL);
  }

  TempDataHome m_data;
  fs::path m_pids = m_data.root() / "pids";
  fs::path m_releases = m_data.root() / "releases";
};

// One process of the game, waiting for its release.
const std::string kWaitForRelease =
    "echo $$ >> \"$PIDS\"\nwhile [ ! -e \"$RELEASES/$$\" ]; do sleep 0.05; done\n";
// A start program that launches the real game in the background and exits.
const std::string kStartThenExit =
    "echo $$ >> \"$PIDS\"\nsh -c '" +
    std::string("echo $$ >> \"$0\"; while [ ! -e \"$1/$$\" ]; do sleep 0.05; done") +
    "' \"$PIDS\" \"$RELEASES\" &\nexit 0\n";

TEST_F(RunningGamesTest, StartProgramThatExitsAtOnceRunsUntilTheGameItStartedEnds) {
  install(kStartThenExit);
  ServeProcess serve;
  serve.send(call(1, "launch_game", game_id("demo")).dump());
  EXPECT_EQ(serve.next_event("game-started"),
            json({{"event", "game-started"}, {"payload", {{"gameId", "demo"}}}}));
  EXPECT_EQ(serve.answer_to(1), answer(1, nullptr));
  const auto noted = pids(2);
  ASSERT_EQ(noted.size(), 2u);
  ASSERT_TRUE(gone(noted[0])) << "the start program has exited and was reaped";

  serve.send(call(2, "get_running_games").dump());
  const json running = serve.answer_to(2);
  ASSERT_TRUE(running["ok"].contains("demo")) << running;
  EXPECT_EQ(running["ok"].size(), 1u);
  EXPECT_TRUE(std::regex_match(running["ok"]["demo"]["since"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << running;

  release(noted[1]);
  const json exited = serve.next_event("game-exited");
  EXPECT_EQ(exited["event"], "game-exited");
  EXPECT_EQ(exited["payload"]["gameId"], "demo");
  EXPECT_TRUE(exited["payload"]["seconds"].is_number_integer()) << exited;
  serve.send(call(3, "get_running_games").dump());
  EXPECT_EQ(serve.answer_to(3), answer(3, json::object()));
}

TEST_F(RunningGamesTest, TwoLaunchesAreTwoCopiesAndTheGameRunsUntilBothEnd) {
  install(kWaitForRelease);
  ServeProcess serve;
  serve.send(call(1, "launch_game", game_id("demo")).dump());
  serve.send(call(2, "launch_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(1), answer(1, nullptr));
  EXPECT_EQ(serve.answer_to(2), answer(2, nullptr));
  const auto noted = pids(2);
  ASSERT_EQ(noted.size(), 2u);
  EXPECT_NE(noted[0], noted[1]);
  EXPECT_EQ(serve.m_events.size(), 1u) << "one game-started for the game, not one per copy";

  release(noted[0]);
  while (process_exists(noted[0])) std::this_thread::sleep_for(20ms);
  serve.send(call(3, "get_running_games").dump());
  EXPECT_TRUE(serve.answer_to(3)["ok"].contains("demo"));

  release(noted[1]);
  EXPECT_EQ(serve.next_event("game-exited")["event"], "game-exited");
  serve.send(call(4, "get_running_games").dump());
  EXPECT_EQ(serve.answer_to(4), answer(4, json::object()));
}

TEST_F(RunningGamesTest, DeleteAndUpdateOfARunningGameAreRefusedAndChangeNothing) {
  install(kWaitForRelease);
  const std::string registry_before = corvelle::testing::read_file(m_data.registry_file());
  ServeProcess serve;
  serve.send(call(1, "launch_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(1), answer(1, nullptr));
  const auto noted = pids(1);
  ASSERT_EQ(noted.size(), 1u);

  // The update would fail on its download: the refusal must come first.
  const json manifest = {
      {"id", "demo"}, {"version", "2"}, {"exe", "start.sh"}, {"zip", "http://127.0.0.1:1/x.zip"}};
  serve.send(call(2, "delete_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(2), error(2, kRunning));
  serve.send(call(3, "install_game", {{"manifest", manifest}}).dump());
  EXPECT_EQ(serve.answer_to(3), error(3, kRunning));
  json same_version = manifest;
  same_version["version"] = "1";
  serve.send(call(5, "repair_game", {{"manifest", same_version}}).dump());
  EXPECT_EQ(serve.answer_to(5), error(5, kRunning));
  // Verifying only reads: it is not refused (this game simply has no index).
  serve.send(call(6, "verify_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(6), error(6, "No file index for this game"));
  EXPECT_TRUE(fs::exists(m_data.games() / "demo" / "start.sh"));
  EXPECT_EQ(corvelle::testing::read_file(m_data.registry_file()), registry_before);
  EXPECT_TRUE(process_exists(noted[0]));

  release(noted[0]);
  EXPECT_EQ(serve.next_event("game-exited")["event"], "game-exited");
  serve.send(call(4, "delete_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(4), answer(4, nullptr));
  EXPECT_FALSE(fs::exists(m_data.games() / "demo"));
}

// A game started while an update downloads, or while a delete waits for
// that update, must keep its files: both are asked again right before they
// change anything. The update keeps its download for the next try.
TEST_F(RunningGamesTest, AGameStartedDuringAnUpdateOrAWaitingDeleteKeepsItsFiles) {
  install(kWaitForRelease);
  const std::string script_before = corvelle::testing::read_file(m_data.games() / "demo" / "start.sh");
  const std::string registry_before = corvelle::testing::read_file(m_data.registry_file());
  const std::string body =
      corvelle::testing::python_zipped_game(m_data.root() / "v2.zip", "start.sh", "v2", "data.pak");
  ASSERT_FALSE(body.empty());
  corvelle::testing::RangeServer server;
  server.set_file({body, "\"v2\"", ""});
  server.set_pace(body.size() / 3);

  const json update =
      call(1, "install_game",
           {{"manifest", {{"id", "demo"}, {"version", "2"}, {"exe", "start.sh"}, {"zip", server.url()}}}});
  ServeProcess serve;
  serve.send(update.dump());
  const json receiving = serve.next_bytes_event();
  ASSERT_TRUE(receiving.is_object()) << receiving;
  // The delete waits for the update, which holds the game.
  serve.send(call(2, "delete_game", game_id("demo")).dump());
  std::this_thread::sleep_for(200ms);
  serve.send(call(3, "launch_game", game_id("demo")).dump());
  const auto noted = pids(1);
  ASSERT_EQ(noted.size(), 1u);

  EXPECT_EQ(serve.answer_to(3), answer(3, nullptr));
  EXPECT_EQ(serve.answer_to(1), error(1, kRunning));
  EXPECT_EQ(serve.answer_to(2), error(2, kRunning));
  EXPECT_EQ(corvelle::testing::read_file(m_data.games() / "demo" / "start.sh"), script_before);
  EXPECT_EQ(corvelle::testing::read_file(m_data.registry_file()), registry_before);
  EXPECT_TRUE(process_exists(noted[0]));

  release(noted[0]);
  EXPECT_EQ(serve.next_event("game-exited")["event"], "game-exited");
  server.set_pace(0);
  const std::uint64_t sent_before = server.body_bytes_sent();
  json again = update;
  again["id"] = 4;
  serve.send(again.dump());
  EXPECT_EQ(serve.answer_to(4), answer(4, nullptr));
  EXPECT_EQ(corvelle::testing::read_file(m_data.games() / "demo" / "start.sh"), "v2");
  // The kept download serves: only the archive's end and its last byte come again.
  EXPECT_LT(server.body_bytes_sent() - sent_before, body.size() / 2);
}

struct StopCase {
  const char* name;
  const char* term_handling;  // what the game does on SIGTERM
  bool polite_is_enough;
};

class StopGame : public RunningGamesTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopGame, EndsTheWholeTreeAndAnswersOnceItHasEnded) {
  // A start program that exits, and a game that ends on SIGTERM or ignores it.
  install(std::string("sh -c '") + GetParam().term_handling +
          "; echo $$ >> \"$0\"; while true; do sleep 0.05; done' \"$PIDS\" &\n"
          "echo $$ >> \"$PIDS\"\nexit 0\n");
  ServeProcess serve;
  serve.send(call(1, "launch_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(1), answer(1, nullptr));
  const auto noted = pids(2);
  ASSERT_EQ(noted.size(), 2u);

  const auto asked = std::chrono::steady_clock::now();
  serve.send(call(2, "stop_game", game_id("demo")).dump());
  EXPECT_EQ(serve.next_event("game-exited")["event"], "game-exited");
  EXPECT_EQ(serve.answer_to(2), answer(2, nullptr));
  const auto waited = std::chrono::steady_clock::now() - asked;
  for (pid_t pid : noted) EXPECT_FALSE(process_exists(pid)) << pid;
  // The grace time is behaviour, not speed: a game that ignores the polite
  // request is given it in full, one that heeds it is not held to it.
  if (GetParam().polite_is_enough) {
    EXPECT_LT(waited, 5s);
  } else {
    EXPECT_GE(waited, 5s);
  }

  serve.send(call(3, "stop_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(3), error(3, "Game not running"));
}

const StopCase kStopCases[] = {
    {"HeedsTerm", "trap \"exit 0\" TERM", true},
    {"IgnoresTerm", "trap \"\" TERM", false},
};
INSTANTIATE_TEST_SUITE_P(Games, StopGame, ::testing::ValuesIn(kStopCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RunningGamesTest, StopOrGuardForAGameNotRunningOrNotInstalled) {
  ServeProcess serve;
  serve.send(call(1, "stop_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(1), error(1, "Game not running"));
  serve.send(call(2, "launch_game", game_id("nothing")).dump());
  EXPECT_EQ(serve.answer_to(2), error(2, "Game not installed"));
  serve.send(call(3, "get_running_games").dump());
  EXPECT_EQ(serve.answer_to(3), answer(3, json::object()));
  serve.send(call(4, "get_play_stats").dump());
  EXPECT_EQ(serve.answer_to(4), answer(4, json::object()));
  EXPECT_TRUE(serve.m_events.empty());
}

TEST_F(RunningGamesTest, PlaytimeAddsUpAcrossLauncherRestartsAndOutlivesTheGamesDeletion) {
  install("sleep 1.2\n");
  std::int64_t total = 0;
  for (int run = 0; run < 2; ++run) {
    ServeProcess serve;
    serve.send(call(1, "launch_game", game_id("demo")).dump());
    const json started = serve.next_event("game-started");
    EXPECT_EQ(started["event"], "game-started");
    const json ended = serve.next_event("game-exited");
    ASSERT_EQ(ended["event"], "game-exited") << ended;
    EXPECT_GE(ended["payload"]["seconds"].get<std::int64_t>(), 1);
    total += ended["payload"]["seconds"].get<std::int64_t>();
  }
  ServeProcess serve;
  serve.send(call(1, "delete_game", game_id("demo")).dump());
  EXPECT_EQ(serve.answer_to(1), answer(1, nullptr));
  serve.send(call(2, "get_play_stats").dump());
  const json stats = serve.answer_to(2)["ok"];
  ASSERT_TRUE(stats.contains("demo")) << stats;
  EXPECT_EQ(stats["demo"]["seconds"], total);
  EXPECT_TRUE(stats["demo"]["lastPlayed"].is_string());
  EXPECT_FALSE(fs::exists(m_data.registry_file().parent_path() / "playtime.json.tmp"));
}

TEST_F(RunningGamesTest, TheGameOutlivesAKilledLauncher) {
  install(kStartThenExit);
  std::vector<pid_t> noted;
  {
    ServeProcess serve;
    serve.send(call(1, "launch_game", game_id("demo")).dump());
    EXPECT_EQ(serve.answer_to(1), answer(1, nullptr));
    noted = pids(2);
    ASSERT_EQ(noted.size(), 2u);
    serve.kill_hard();
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(process_exists(noted[1]));
  release(noted[1]);
  EXPECT_TRUE(gone(noted[1]));
}

}  // namespace

namespace {

// A playtime file the launcher cannot read holds totals worth more than one
// session: it is reported, never replaced.
TEST_F(RunningGamesTest, AnUnreadablePlaytimeFileIsReportedAndKept) {
  install("exit 0\n");
  const fs::path stats_file = m_data.studio() / "playtime.json";
  corvelle::testing::write_file(stats_file, "{\"demo\": {\"seconds\": 3600,");
  ServeProcess serve;
  serve.send(call(1, "launch_game", game_id("demo")).dump());
  EXPECT_EQ(serve.next_event("game-started")["event"], "game-started");
  EXPECT_EQ(serve.next_event("game-exited")["event"], "game-exited");
  serve.send(call(2, "get_play_stats").dump());
  const json answered = serve.answer_to(2);
  EXPECT_TRUE(answered.contains("error")) << answered;
  EXPECT_EQ(corvelle::testing::read_file(stats_file), "{\"demo\": {\"seconds\": 3600,");
}

}  // namespace
