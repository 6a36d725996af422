// corvelle-cli invoke, run as a separate process the way scripts use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "temp_data_home.h"

extern char** environ;

namespace {

using corvelle::testing::TempDataHome;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program with extra environment variables and collects both streams.
Outcome run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env = {}) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    for (const auto& [name, value] : extra_env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome outcome;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_streams = 2;
  while (open_streams > 0) {
    ::poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

Outcome invoke(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {CORVELLE_CLI_PATH, "invoke"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, env);
}

constexpr const char* kRegistry =
    R"({"space-race":{"install_dir":"/games/space-race","version":"1.2","exe_relative_path":"bin/Space Race.exe",)"
    R"("size":3},"l\u00e9gende":["0.9","L\\g.exe","/games/l\u00e9gende"]})";
constexpr const char* kRegistryAnswer =
    "{\"l\xC3\xA9gende\":{\"version\":\"0.9\",\"exe_relative_path\":\"L\\\\g.exe\",\"install_dir\":"
    "\"/games/l\xC3\xA9gende\"},\"space-race\":{\"version\":\"1.2\",\"exe_relative_path\":\"bin/Space "
    "Race.exe\","
    "\"install_dir\":\"/games/space-race\"}}\n";

TEST(CliInvoke, GetInstalledGamesPrintsTheRegistryCompact) {
  TempDataHome data;
  data.write_registry(kRegistry);
  for (const auto& args : {std::vector<std::string>{"get_installed_games", "{}"},
                           std::vector<std::string>{"get_installed_games"},
                           std::vector<std::string>{"get_installed_games", R"({"gameId":1})"}}) {
    auto outcome = invoke(args);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, kRegistryAnswer);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(CliInvoke, NoRegistryPrintsEmptyObjectAndCreatesNothing) {
  TempDataHome data;
  auto outcome = invoke({"get_installed_games"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "{}\n");
  EXPECT_FALSE(std::filesystem::exists(data.studio()));
}

struct FailureCase {
  std::vector<std::string> args;
  const char* out;
  int exit_code;
};

const FailureCase kFailures[] = {
    {{"Launch_game", R"({"gameId":"demo"})"}, "\"Command Launch_game not found\"\n", 1},
    {{"opener:open_url", R"({"url":"http://127.0.0.1/"})"}, "\"Command opener:open_url not found\"\n", 1},
    {{"launch_game", R"({"game_id":"demo"})"},
     "\"invalid args `gameId` for command `launch_game`: command launch_game missing required key gameId\"\n",
     1},
    {{"delete_game", R"({"gameId":5})"},
     "\"invalid args `gameId` for command `delete_game`: invalid type: integer `5`, expected a string\"\n",
     1},
    {{"install_game", R"({"manifest":"a\"b"})"},
     "\"invalid args `manifest` for command `install_game`: invalid type: string \\\"a\\\\\\\"b\\\", "
     "expected "
     "struct Manifest\"\n",
     1},
    {{"install_game", R"({"manifest":{"id":"demo","zip":"a","zip":"b"}})"},
     "\"invalid args `manifest` for command `install_game`: duplicate field `zip` at line 1 column 40\"\n", 1},
    {{"get_installed_games", "{not json"}, "", 2},
    {{"get_installed_games", "{}", "extra"}, "", 2},
    {{}, "", 2},
};

TEST(CliInvoke, FailuresPrintOneJsonStringOrUsage) {
  TempDataHome data;
  for (const auto& c : kFailures) {
    auto outcome = invoke(c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(outcome.out, c.out);
    if (c.exit_code == 2) EXPECT_NE(outcome.err, "");
    if (!outcome.out.empty()) EXPECT_TRUE(nlohmann::json::parse(outcome.out).is_string());
  }
}

TEST(CliInvoke, BrokenRegistryAnswersTheReadersText) {
  TempDataHome data;
  data.write_registry("{\n  \"demo\": {\"version\": \"1\", \"install_dir\": \"/d\"}\n}");
  auto outcome = invoke({"get_installed_games"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "\"missing field `exe_relative_path` at line 2 column 47\"\n");
}

// A catalogue server on 127.0.0.1 serving one folder, on a port of its choosing.
class StaticServer {
 public:
  explicit StaticServer(const std::filesystem::path& folder) {
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) std::abort();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out_pipe[1], 1);
      ::close(out_pipe[0]);
      const std::string script =
          "import http.server, functools, sys\n"
          "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
          "handler.func.log_message = lambda *a: None\n"
          "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
          "print(server.server_address[1], flush=True)\n"
          "server.serve_forever()\n";
      ::execlp("python3", "python3", "-c", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    char buffer[32] = {};
    std::size_t used = 0;
    while (used < sizeof buffer - 1) {
      const ssize_t got = ::read(out_pipe[0], buffer + used, 1);
      if (got <= 0 || buffer[used] == '\n') break;
      ++used;
    }
    ::close(out_pipe[0]);
    m_port = std::atoi(buffer);
  }
  ~StaticServer() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  int port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

TEST(CliInvoke, InstallGameIsAwaitedAndPrintsEventsOnlyWhenAsked) {
  TempDataHome data;
  const auto site = data.root() / "site";
  std::filesystem::create_directories(site / "Demo" / "bin");
  std::ofstream(site / "Demo" / "bin" / "demo.sh") << "#!/bin/sh\n";
  std::ofstream(site / "Demo" / "readme.txt") << "hello";
  ASSERT_EQ(run({"/bin/sh", "-c", "cd '" + site.string() + "' && zip -qr demo.zip Demo"}).exit_code, 0);

  StaticServer server(site);
  ASSERT_GT(server.port(), 0);
  const std::string manifest =
      R"({"manifest":{"id":"demo","version":"1.0","exe":"Demo/bin/demo.sh","zip":"http://127.0.0.1:)" +
      std::to_string(server.port()) + R"(/demo.zip"}})";

  auto quiet = invoke({"install_game", manifest});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.out << quiet.err;
  EXPECT_EQ(quiet.out, "null\n");
  EXPECT_EQ(quiet.err, "");

  auto verbose = invoke({"install_game", manifest}, {{"CORVELLE_CLI_EVENTS", "1"}});
  EXPECT_EQ(verbose.exit_code, 0) << verbose.out << verbose.err;
  EXPECT_EQ(verbose.out, "null\n");
  std::istringstream lines(verbose.err);
  int events = 0;
  for (std::string line; std::getline(lines, line); ++events) {
    auto event = nlohmann::json::parse(line);
    EXPECT_EQ(event.at("event"), "install-progress") << line;
    EXPECT_EQ(event.at("payload").at("gameId"), "demo") << line;
  }
  EXPECT_GT(events, 0);

  auto games = invoke({"get_installed_games"});
  ASSERT_EQ(games.exit_code, 0);
  const auto answer = nlohmann::json::parse(games.out);
  EXPECT_EQ(answer.at("demo").at("version"), "1.0");
  EXPECT_EQ(answer.at("demo").at("exe_relative_path"), "bin/demo.sh");
  EXPECT_TRUE(std::filesystem::exists(data.studio() / "Games" / "demo" / "readme.txt"));
}

}  // namespace
