// corvelle-cli serve as a separate process speaking JSON lines, the way
// tests and automation drive it: requests on its standard input, answers and
// events read back from its standard output. POSIX only: pipes and
// posix_spawn, and the range server of tests/support.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "serve_process.h"
#include "support/files.h"
#include "support/range_server.h"
#include "support/temp_folder.h"
#include "temp_data_home.h"
#include "zipped_game.h"

extern char** environ;

namespace {

using corvelle::testing::ServeProcess;

using corvelle::testing::TempDataHome;
using nlohmann::json;

json answer(const json& id, const json& ok) { return {{"id", id}, {"ok", ok}}; }
json error(const json& id, const std::string& text) { return {{"id", id}, {"error", text}}; }

TEST(CliServe, AnswersEachRequestLineAndGoesOnAfterOneThatIsNot) {
  TempDataHome data;
  ServeProcess serve;
  serve.send(R"({"id": 1, "cmd": "get_installed_games", "args": {}})");
  EXPECT_EQ(serve.next_answer(), answer(1, json::object()));
  serve.send("not a request");
  const json refused = serve.next_answer();
  EXPECT_EQ(refused["id"], nullptr);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("invalid request: ")) << refused;
  serve.send(R"({"id": "b", "cmd": "no_such_command"})");
  EXPECT_EQ(serve.next_answer(), error("b", "Command no_such_command not found"));
  serve.send(R"({"id": 2, "cmd": "cancel_install", "args": {"gameId": "demo"}})");
  EXPECT_EQ(serve.next_answer(), error(2, "No install running"));
  serve.send(R"({"id": 3, "cmd": "cancel_install", "args": {}})");
  EXPECT_EQ(
      serve.next_answer(),
      error(3,
            "invalid args `gameId` for command `cancel_install`: command cancel_install missing required "
            "key gameId"));
  serve.close_input();
  EXPECT_EQ(serve.next(), json("<end>"));
  EXPECT_EQ(serve.wait(), 0);
}

TEST(CliServe, PauseKeepsTheDownloadAndTheNextInstallResumesIt) {
  TempDataHome data;
  corvelle::testing::TempFolder scratch;
  const std::string body =
      corvelle::testing::python_zipped_game(scratch.path() / "game.zip", "Game/run.sh", "v1", "Game/data.pak");
  ASSERT_FALSE(body.empty());
  corvelle::testing::RangeServer server;
  server.set_file({body, "\"demo-1\"", ""});
  server.set_pace(body.size() / 4);

  const json install = {
      {"id", 1},
      {"cmd", "install_game"},
      {"args", {{"manifest", {{"id", "demo"}, {"exe", "Game/run.sh"}, {"zip", server.url()}}}}}};
  ServeProcess serve;
  serve.send(install.dump());
  // Paused once bytes have arrived.
  for (json line = serve.next(); !(line.contains("event") && line["payload"]["receivedBytes"] > 0);
       line = serve.next()) {
    ASSERT_TRUE(line.is_object()) << line;
  }
  serve.send(R"({"id": 2, "cmd": "cancel_install", "args": {"gameId": "demo"}})");
  EXPECT_EQ(serve.next_answer(), answer(2, nullptr));
  EXPECT_EQ(serve.next_answer(), error(1, "Install paused"));
  serve.send(R"({"id": 3, "cmd": "get_installed_games"})");
  EXPECT_EQ(serve.next_answer(), answer(3, json::object()));

  server.set_pace(0);
  serve.m_events.clear();
  json again = install;
  again["id"] = 4;
  serve.send(again.dump());
  EXPECT_EQ(serve.next_answer(), answer(4, nullptr));
  ASSERT_FALSE(serve.m_events.empty());
  EXPECT_GT(serve.m_events.back()["payload"]["resumedFrom"], 0);
  EXPECT_EQ(serve.m_events.back()["payload"]["fraction"], 1.0);
  serve.close_input();
  EXPECT_EQ(serve.wait(), 0);

  // Each install asks for the archive's end first, then the bytes before it.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].range, "bytes=-262144");
  EXPECT_EQ(requests[3].if_range, "\"demo-1\"");
  // Each byte about once: what was on its way at the pause comes twice, and
  // so does the archive's end, which tells the resume the file is the same.
  EXPECT_LT(server.body_bytes_sent(), body.size() * 5 / 4 + 262144);
  EXPECT_EQ(corvelle::testing::read_file(data.games() / "demo" / "run.sh"), "v1");
}

}  // namespace
