// corvelle-cli serve as a separate process speaking JSON lines, the way
// tests and automation drive it: requests on its standard input, answers and
// events read back from its standard output. POSIX only: pipes and
// posix_spawn, and the range server of tests/support.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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
  EXPECT_EQ(serve.answer_to(1), answer(1, json::object()));
  serve.send("not a request");
  const json refused = serve.answer_to(nullptr);
  EXPECT_EQ(refused["id"], nullptr);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("invalid request: ")) << refused;
  serve.send(R"({"id": "b", "cmd": "no_such_command"})");
  EXPECT_EQ(serve.answer_to("b"), error("b", "Command no_such_command not found"));
  serve.send(R"({"id": 2, "cmd": "cancel_install", "args": {"gameId": "demo"}})");
  EXPECT_EQ(serve.answer_to(2), error(2, "No install running"));
  serve.send(R"({"id": 3, "cmd": "cancel_install", "args": {}})");
  EXPECT_EQ(
      serve.answer_to(3),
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
  const std::string body = corvelle::testing::python_zipped_game(scratch.path() / "game.zip", "Game/run.sh",
                                                                 "v1", "Game/data.pak");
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
  const json receiving = serve.next_bytes_event();
  ASSERT_TRUE(receiving.is_object()) << receiving;
  serve.send(R"({"id": 2, "cmd": "cancel_install", "args": {"gameId": "demo"}})");
  EXPECT_EQ(serve.answer_to(2), answer(2, nullptr));
  EXPECT_EQ(serve.answer_to(1), error(1, "Install paused"));
  serve.send(R"({"id": 3, "cmd": "get_installed_games"})");
  EXPECT_EQ(serve.answer_to(3), answer(3, json::object()));

  server.set_pace(0);
  serve.m_events.clear();
  json again = install;
  again["id"] = 4;
  serve.send(again.dump());
  EXPECT_EQ(serve.answer_to(4), answer(4, nullptr));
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

// The peak resident memory of a process so far, from the kernel's count.
std::size_t peak_resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct HostileLine {
  const char* title;
  std::string line;
  json expected;
};

// A line is read in time and memory that grow with its length only: nesting
// is cut at a few dozen levels, pointers are not spelled out per container,
// and a line longer than a call may be is not kept. Each is answered in its
// request's form, and the next line is served.
TEST(CliServe, HostileLinesAreAnsweredInBoundedMemoryAndTheNextIsServed) {
  const std::string long_key(500000, 'k');
  std::string siblings;
  for (int i = 0; i < 100000; ++i) siblings += i == 0 ? "[]" : ",[]";
  const HostileLine lines[] = {
      {"a megabyte of nesting in an argument",
       R"({"id":1,"cmd":"launch_game","args":{"gameId":)" + nested(499980) + "}}",
       error(
           1,
           "invalid args `gameId` for command `launch_game`: recursion limit exceeded at line 1 column 41")},
      {"a megabyte of nesting beside the arguments",
       R"({"id":2,"cmd":"get_installed_games","args":{},"x":)" + nested(499970) + "}",
       error(2, "invalid request: recursion limit exceeded at line 1 column 82")},
      {"a long name over many containers",
       R"({"id":3,"cmd":"get_installed_games","args":{")" + long_key + R"(":[)" + siblings + "]}}",
       answer(3, json::object())},
      {"longer than a call may be", std::string(3 << 20, ' ') + R"({"id":4,"cmd":"get_installed_games"})",
       error(nullptr, "invalid request: call text longer than 1048576 bytes")},
  };
  TempDataHome data;
  ServeProcess serve;
  // Before any line arrives: a reader that squares fails here at once
  // instead of taking the machine's memory.
  const rlimit address_space{std::size_t{2} << 30, std::size_t{2} << 30};
  ASSERT_EQ(::prlimit(serve.pid(), RLIMIT_AS, &address_space, nullptr), 0);
  int next_id = 100;
  for (const auto& hostile : lines) {
    serve.send(hostile.line);
    EXPECT_EQ(serve.answer_to(hostile.expected["id"]), hostile.expected) << hostile.title;
    serve.send(json({{"id", next_id}, {"cmd", "get_installed_games"}}).dump());
    EXPECT_EQ(serve.answer_to(next_id), answer(next_id, json::object())) << hostile.title;
    ++next_id;
  }
  EXPECT_LE(peak_resident_bytes(serve.pid()), std::size_t{100} << 20);
  serve.close_input();
  EXPECT_EQ(serve.wait(), 0);
}

}  // namespace
