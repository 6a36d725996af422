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

#include "support/files.h"
#include "support/range_server.h"
#include "support/temp_folder.h"
#include "temp_data_home.h"

extern char** environ;

namespace {

using corvelle::testing::TempDataHome;
using nlohmann::json;

class ServeProcess {
 public:
  ServeProcess() {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const char* argv[] = {CORVELLE_CLI_PATH, "serve", nullptr};
    if (posix_spawn(&m_pid, CORVELLE_CLI_PATH, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_to = input[1];
    m_from = output[0];
  }
  ~ServeProcess() {
    close_input();
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      wait();
    }
    if (m_from >= 0) ::close(m_from);
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(m_to, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    if (m_to >= 0) ::close(m_to);
    m_to = -1;
  }

  // The next line, parsed; a guard against a process that never answers.
  json next() {
    while (m_buffer.find('\n') == std::string::npos) {
      pollfd readable{m_from, POLLIN, 0};
      if (::poll(&readable, 1, 60000) <= 0) return json("<silence>");
      char chunk[4096];
      const ssize_t got = ::read(m_from, chunk, sizeof chunk);
      if (got <= 0) return json("<end>");
      m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
    const auto end = m_buffer.find('\n');
    const std::string line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 1);
    return json::parse(line, nullptr, false);
  }

  // The next line that is not an event.
  json next_answer() {
    for (;;) {
      json line = next();
      if (!line.is_object() || !line.contains("event")) return line;
      m_events.push_back(line);
    }
  }

  int wait() {
    int status = 0;
    if (m_pid > 0) ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<json> m_events;

 private:
  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  std::string m_buffer;
};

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
  const auto archive = scratch.path() / "game.zip";
  const std::string make =
      "python3 -c \"import os, zipfile; z = zipfile.ZipFile('" + archive.string() +
      "', 'w'); z.writestr('Game/run.sh', 'v1'); z.writestr('Game/data.pak', os.urandom(1 << "
      "20)); z.close()\"";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string body = corvelle::testing::read_file(archive);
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

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].if_range, "\"demo-1\"");
  // Each byte about once: what was on its way at the pause comes twice.
  EXPECT_LT(server.body_bytes_sent(), body.size() * 5 / 4);
  EXPECT_EQ(corvelle::testing::read_file(data.games() / "demo" / "run.sh"), "v1");
}

}  // namespace
