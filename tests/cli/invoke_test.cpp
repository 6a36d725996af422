// corvelle-cli invoke, run as a separate process the way scripts use it.
#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "temp_data_home.h"

namespace {

using corvelle::testing::TempDataHome;
using Outcome = corvelle::testing::ProgramOutcome;

Outcome invoke(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {CORVELLE_CLI_PATH, "invoke"};
  argv.insert(argv.end(), args.begin(), args.end());
  return corvelle::testing::run_program(argv, env);
}

// The second game is written as an array, whose values are taken by position: version, executable,
// install folder. The first has a `size` field that the answer leaves out.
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
  // Empty arguments, no arguments and an argument the command has no use for must all give the
  // same answer.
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
  // Asking must not create the data folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(data.studio()));
}

// `args` follow the word invoke, and `out` is the exact standard output. Exit code 1 means the
// command answered with an error, printed as a JSON string; 2 means the call itself was malformed,
// with nothing on standard output and a message on standard error.
struct FailureCase {
  std::vector<std::string> args;
  const char* out;
  int exit_code;
};

// Command names and argument keys must match exactly, including case. The duplicate `zip` is
// reported at column 40, counted from 1 over the whole argument text: the closing quote of the
// second "zip" key.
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
     "\"invalid args `manifest` for command `install_game`: duplicate field `zip` at line 1 column 40\"\n",
     1},
    {{"get_installed_games", "{not json"}, "", 2},
    {{"get_installed_games", "{}", "extra"}, "", 2},
    {{}, "", 2},
};

TEST(CliInvoke, FailuresPrintOneJsonStringOrUsage) {
  TempDataHome data;
  for (const auto& c : kFailures) {
    auto outcome = invoke(c.args);
    // The last case has no arguments, so args[0] must not be read for it.
    EXPECT_EQ(outcome.exit_code, c.exit_code) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(outcome.out, c.out);
    if (c.exit_code == 2) {
      EXPECT_NE(outcome.err, "");
    }
    if (!outcome.out.empty()) {
      // parse() takes the whole output and throws on anything after the first value, so this also
      // checks that just one string was printed.
      EXPECT_TRUE(nlohmann::json::parse(outcome.out).is_string());
    }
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
  // Binding comes before the thread starts, so the port is known when the constructor ends.
  // Waiting for is_running() means a test can connect at once, and the destructor has a running
  // server to stop.
  explicit StaticServer(const std::filesystem::path& folder) {
    m_server.set_mount_point("/", corvelle::testing::path_utf8(folder));
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind() return, which lets join() finish. The join must happen before
  // the members go, because the thread uses `m_server` and destroying a joinable std::thread ends
  // the process.
  ~StaticServer() {
    m_server.stop();
    m_thread.join();
  }
  int port() const { return m_port; }

 private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
};

TEST(CliInvoke, InstallGameIsAwaitedAndPrintsEventsOnlyWhenAsked) {
  TempDataHome data;
  // demo.zip: Demo/bin/demo.sh and Demo/readme.txt ("hello"), zipped by
  // Info-ZIP at build time.
  StaticServer server(corvelle::testing::utf8_path(CORVELLE_CLI_FIXTURES));
  ASSERT_GT(server.port(), 0);
  // Put together at run time because the port differs from run to run.
  const std::string manifest =
      R"({"manifest":{"id":"demo","version":"1.0","exe":"Demo/bin/demo.sh","zip":"http://127.0.0.1:)" +
      std::to_string(server.port()) + R"(/demo.zip"}})";

  // Without the variable, standard error must stay empty even though the install reports progress.
  // The command has no result value, hence null.
  auto quiet = invoke({"install_game", manifest});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.out << quiet.err;
  EXPECT_EQ(quiet.out, "null\n");
  EXPECT_EQ(quiet.err, "");

  // The same game is installed again over the first copy. Events go to standard error, one JSON
  // object per line, so standard output still holds the answer alone.
  auto verbose = invoke({"install_game", manifest}, {{"CORVELLE_CLI_EVENTS", "1"}});
  EXPECT_EQ(verbose.exit_code, 0) << verbose.out << verbose.err;
  EXPECT_EQ(verbose.out, "null\n");
  std::istringstream lines(verbose.err);
  int events = 0;
  for (std::string line; std::getline(lines, line); ++events) {
    // A line that is not JSON throws here and fails the test.
    auto event = nlohmann::json::parse(line);
    EXPECT_EQ(event.at("event"), "install-progress") << line;
    EXPECT_EQ(event.at("payload").at("gameId"), "demo") << line;
  }
  // Without this, a run that printed no events would pass the loop unchecked.
  EXPECT_GT(events, 0);

  // A new process sees the install only through what the earlier ones saved. The archive's top
  // folder is dropped: Demo/bin/demo.sh is recorded as bin/demo.sh, and Demo/readme.txt lands
  // directly in Games/demo.
  auto games = invoke({"get_installed_games"});
  ASSERT_EQ(games.exit_code, 0);
  const auto answer = nlohmann::json::parse(games.out);
  EXPECT_EQ(answer.at("demo").at("version"), "1.0");
  EXPECT_EQ(answer.at("demo").at("exe_relative_path"), "bin/demo.sh");
  EXPECT_TRUE(std::filesystem::exists(data.studio() / "Games" / "demo" / "readme.txt"));
}

}  // namespace
