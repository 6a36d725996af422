/*
 * Drives CommandHandler from the name and arguments of a call to its answer, against a temporary
 * data home and a real pool of two workers. dispatch either declines a name without ever using the
 * callback, or accepts it and answers once, on the calling thread or on a worker. The fixture's
 * call waits for that answer and records the thread that gave it, so the tests can check both the
 * text and where the command ran. The command table is the reference for the last tests, which go
 * through its rows.
 */
#include "commands/command_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "commands/internal/command_table.h"
#include "commands/worker_pool.h"
#include "library/store.h"
#include "temp_data_home.h"

namespace {

using corvelle::Result;
using corvelle::commands::CommandHandler;
using corvelle::commands::Dispatch;
using corvelle::testing::TempDataHome;
using nlohmann::json;
using Answer = Result<nlohmann::ordered_json>;

// What one dispatch did. The answer stays empty and the thread id is the default one when the name
// was declined.
struct Call {
  Dispatch dispatch = Dispatch::NotFound;
  bool answered_before_return = false;
  std::thread::id answering_thread;
  std::optional<Answer> answer;
};

class Bridge : public ::testing::Test {
 protected:
  Call call(std::string_view name, const json& args) {
    std::promise<std::pair<Answer, std::thread::id>> promise;
    auto future = promise.get_future();
    Call result;
    // The callback holds a reference to the local promise, so call must not return from an
    // accepted dispatch before the answer is in. The thread id is taken inside the callback, since
    // that is the thread being asked about.
    result.dispatch = m_handler.dispatch(name, args, [&promise](Answer answer) {
      promise.set_value({std::move(answer), std::this_thread::get_id()});
    });
    // A declined name gets no answer, so waiting for one would run into the guard below.
    if (result.dispatch == Dispatch::NotFound) return result;
    // A wait of zero seconds only looks whether the answer is there already. It has to come before
    // the long wait, after which the future would be ready in either case.
    result.answered_before_return = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // Only a guard against a reply that never comes, not a speed check.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << name << " never answered";
      // Going on is no option: a late answer would write into a promise that no longer exists.
      std::abort();
    }
    auto [answer, thread] = future.get();
    result.answer = std::move(answer);
    result.answering_thread = thread;
    return result;
  }

  // Gives the error text of an accepted command. Success, like a declined name, gives "<no
  // error>", which matches none of the expected texts and so shows up in the comparison.
  std::string error_of(std::string_view name, const json& args) {
    auto result = call(name, args);
    EXPECT_EQ(result.dispatch, Dispatch::Accepted);
    if (!result.answer || *result.answer) return "<no error>";
    return result.answer->error();
  }

  // The order of these members matters. The handler is built from the pool and the event sink, so
  // it comes after them. Destruction runs the other way: tasks still queued finish in the pool's
  // destructor, while the sink and the data home still exist.
  TempDataHome m_data;
  corvelle::NullEventSink m_events;
  corvelle::commands::WorkerPool m_pool{2};
  CommandHandler m_handler{m_pool, m_events};
};

// Names are compared exactly: a capital, a trailing blank, a dash for an underscore or camel case
// is enough to be declined, and so are the empty name and names with a prefix before a colon.
constexpr const char* kDeclinedNames[] = {
    "Launch_game",     "GET_INSTALLED_GAMES", "get_installed_games ", "getInstalledGames", "",
    "opener:open_url", "process:exit",        "install-game",
};

TEST_F(Bridge, NamesOutsideTheTableAreDeclinedUnanswered) {
  for (const char* name : kDeclinedNames) {
    bool answered = false;
    EXPECT_EQ(m_handler.dispatch(name, json::object(), [&](Answer) { answered = true; }), Dispatch::NotFound)
        << name;
    EXPECT_FALSE(answered) << name;
    EXPECT_FALSE(CommandHandler::is_launcher_command(name)) << name;
  }
  EXPECT_EQ(corvelle::commands::command_not_found_text("Launch_game"), "Command Launch_game not found");
  for (const char* name : {"get_installed_games", "install_game", "launch_game", "delete_game",
                           "open_game_resources", "cancel_install", "get_running_games", "stop_game",
                           "get_play_stats", "verify_game", "repair_game", "get_disk_usage"})
    EXPECT_TRUE(CommandHandler::is_launcher_command(name)) << name;
}

// The registry lists demo before b and stores each record as an array; the answer sorts by id and
// names the members. The gameId of 5 would be an argument error for a command that reads it, so
// success shows that this one does not look.
TEST_F(Bridge, GetInstalledGamesAnswersTheRegistryAndIgnoresExtraKeys) {
  m_data.write_registry(R"({"demo":["1.0.2","Demo.exe","/games/demo"],"b":["2","b.exe","/games/b"]})");
  auto result = call("get_installed_games", {{"gameId", 5}, {"anything", {1, 2}}});
  EXPECT_TRUE(result.answered_before_return);
  ASSERT_TRUE(result.answer && *result.answer) << result.answer->error();
  // Compact, each record's members in field order.
  EXPECT_EQ(result.answer->value().dump(),
            R"({"b":{"version":"2","exe_relative_path":"b.exe","install_dir":"/games/b"},)"
            R"("demo":{"version":"1.0.2","exe_relative_path":"Demo.exe","install_dir":"/games/demo"}})");
}

// Reading must not create the folder as a side effect.
TEST_F(Bridge, GetInstalledGamesWithNoFileAnswersEmptyAndCreatesNothing) {
  auto result = call("get_installed_games", json::object());
  ASSERT_TRUE(result.answer && *result.answer);
  EXPECT_EQ(result.answer->value().dump(), "{}");
  EXPECT_FALSE(std::filesystem::exists(m_data.studio()));
}

// The missing field is known only when the record ends, so the position is that of its closing
// brace: install_dir fills columns 24 to 36, "/d" 38 to 41, and the brace is column 42.
TEST_F(Bridge, GetInstalledGamesAnswersTheReadersTextForABrokenFile) {
  m_data.write_registry(R"({"demo":{"version":"1","install_dir":"/d"}})");
  EXPECT_EQ(error_of("get_installed_games", json::object()),
            "missing field `exe_relative_path` at line 1 column 42");
}

struct ArgumentCase {
  // The arguments as JSON text, which need not be an object.
  const char* args;
  const char* detail;  // after "invalid args `gameId` for command `<name>`: "
};

// The key must match exactly, and arguments that are an array or null count as lacking it. A key
// that is present with null is a different error, about the type. 2.0 keeps its fraction in the
// message, so it is reported as floating point and not as the integer 2.
constexpr ArgumentCase kGameIdCases[] = {
    {R"({})", "command %s missing required key gameId"},
    {R"({"game_id":"demo"})", "command %s missing required key gameId"},
    {R"({"GameId":"demo"})", "command %s missing required key gameId"},
    {R"([])", "command %s missing required key gameId"},
    {R"(null)", "command %s missing required key gameId"},
    {R"({"gameId":5})", "invalid type: integer `5`, expected a string"},
    {R"({"gameId":-7})", "invalid type: integer `-7`, expected a string"},
    {R"({"gameId":1.5})", "invalid type: floating point `1.5`, expected a string"},
    {R"({"gameId":2.0})", "invalid type: floating point `2.0`, expected a string"},
    {R"({"gameId":null})", "invalid type: null, expected a string"},
    {R"({"gameId":true})", "invalid type: boolean `true`, expected a string"},
    {R"({"gameId":{"id":"demo"}})", "invalid type: map, expected a string"},
    {R"({"gameId":["demo"]})", "invalid type: sequence, expected a string"},
};

// Puts the command's name where the detail has %s; details without it stay as they are. For
// stop_game and the first case the result is "invalid args `gameId` for command `stop_game`:
// command stop_game missing required key gameId".
std::string expected_argument_error(const char* command, const char* detail) {
  std::string filled = detail;
  if (auto at = filled.find("%s"); at != std::string::npos) filled.replace(at, 2, command);
  return std::string("invalid args `gameId` for command `") + command + "`: " + filled;
}

TEST_F(Bridge, GameCommandsAnswerTheArgumentErrorAndTouchNothing) {
  // An installed game that a wrongly keyed delete must leave alone.
  auto game = corvelle::library::game_folder("demo");
  ASSERT_TRUE(game);
  std::filesystem::create_directories(*game);
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // command runs.
  std::ofstream(*game / "Demo.exe") << "x";
  m_data.write_registry(R"({"demo":["1","Demo.exe",")" + game->string() + R"("]})");
  const std::string registry_before = corvelle::testing::read_bytes(m_data.registry_file());

  for (const char* command : {"launch_game", "delete_game", "open_game_resources", "cancel_install",
                              "stop_game", "verify_game", "get_disk_usage"}) {
    // Seven commands with thirteen cases each make 91 refused calls, and the checks after the
    // loops cover the effect of all of them together.
    for (const auto& c : kGameIdCases) {
      EXPECT_EQ(error_of(command, json::parse(c.args)), expected_argument_error(command, c.detail))
          << command << " " << c.args;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(*game / "Demo.exe"));
  // Compared byte for byte, so even rewriting the registry with the same content in another layout
  // would fail.
  EXPECT_EQ(corvelle::testing::read_bytes(m_data.registry_file()), registry_before);
}

TEST_F(Bridge, CancelInstallWithNoInstallRunningSaysSo) {
  EXPECT_EQ(error_of("cancel_install", {{"gameId", "demo"}}), "No install running");
}

TEST_F(Bridge, SynchronousCommandsAnswerBeforeDispatchReturns) {
  // With empty arguments some of these fail for want of a gameId and others succeed; only the time
  // and thread of the answer count here.
  for (const char* command : {"launch_game", "open_game_resources", "get_installed_games", "cancel_install",
                              "get_running_games", "get_play_stats"}) {
    auto result = call(command, json::object());
    EXPECT_TRUE(result.answered_before_return) << command;
    EXPECT_EQ(result.answering_thread, std::this_thread::get_id()) << command;
  }
}

// The commands that need arguments get none, so each answer is an error. Even that error comes
// from a worker, not from the caller.
TEST_F(Bridge, InstallAndDeleteAnswerFromAWorkerThread) {
  for (const char* command :
       {"install_game", "delete_game", "stop_game", "verify_game", "repair_game", "get_disk_usage"}) {
    auto result = call(command, json::object());
    ASSERT_TRUE(result.answer && !*result.answer);
    EXPECT_NE(result.answering_thread, std::this_thread::get_id()) << command;
  }
}

// The error's wording is left open here; what counts is that the handler still serves the next
// call and that the registry entry for demo is still listed.
TEST_F(Bridge, FailingLaunchLeavesTheNextCommandWorking) {
  m_data.write_registry(R"({"demo":["1","Demo.exe","/nowhere/demo"]})");
  auto launch = call("launch_game", {{"gameId", "not-installed"}});
  ASSERT_TRUE(launch.answer);
  EXPECT_FALSE(*launch.answer);
  EXPECT_FALSE(launch.answer->error().empty());
  auto games = call("get_installed_games", json::object());
  ASSERT_TRUE(games.answer && *games.answer);
  EXPECT_TRUE(games.answer->value().contains("demo"));
}

struct ManifestArgumentCase {
  const char* args;
  const char* error;
};

// Shows the order of the checks: first the key, then the type of its value, then the fields
// inside. An empty object therefore gets as far as the missing id, while null and a plain string
// are refused as not being a manifest at all.
constexpr ManifestArgumentCase kInstallArgumentCases[] = {
    {R"({})",
     "invalid args `manifest` for command `install_game`: command install_game missing required key "
     "manifest"},
    {R"({"Manifest":{"id":"demo"}})",
     "invalid args `manifest` for command `install_game`: command install_game missing required key "
     "manifest"},
    {R"({"manifest":{}})", "invalid args `manifest` for command `install_game`: missing field `id`"},
    {R"({"manifest":{"id":null}})",
     "invalid args `manifest` for command `install_game`: invalid type: null, expected a string"},
    {R"({"manifest":{"id":"demo","version":102}})",
     "invalid args `manifest` for command `install_game`: invalid type: integer `102`, expected a string"},
    {R"({"manifest":"demo"})",
     "invalid args `manifest` for command `install_game`: invalid type: string \"demo\", expected struct "
     "Manifest"},
    {R"({"manifest":null})",
     "invalid args `manifest` for command `install_game`: invalid type: null, expected struct Manifest"},
};

// Read from the call's text, as the window and corvelle-cli read it: a
// manifest field given twice is refused, an unknown member given twice is not.
TEST_F(Bridge, InstallGameRefusesAManifestFieldGivenTwice) {
  // Columns point at the closing quote of the second name: in the first case the first zip ends at
  // column 30, its value at 47, and the second zip fills 49 to 53. A null counts as given, so the
  // exe case is a repetition, and it is reported ahead of the wrongly typed version after it. The
  // repeated name is an unknown member, so that call passes decoding and fails only for want of a
  // zip.
  constexpr ManifestArgumentCase kCases[] = {
      {R"({"manifest":{"id":"demo","zip":"http://a/1.zip","zip":"http://a/2.zip"}})",
       "invalid args `manifest` for command `install_game`: duplicate field `zip` at line 1 column 53"},
      {"{\"manifest\":{\"id\":\"a\",\n \"id\":\"b\"}}",
       "invalid args `manifest` for command `install_game`: duplicate field `id` at line 2 column 5"},
      {R"({"manifest":{"id":"demo","exe":null,"exe":"g.exe","version":5}})",
       "invalid args `manifest` for command `install_game`: duplicate field `exe` at line 1 column 41"},
      {R"({"manifest":{"id":"demo","name":"A","name":"B"}})", "zip missing"},
  };
  for (const auto& c : kCases) {
    // A parsed json value would keep only the last of the repeated fields, so the text has to go
    // through read_call_text for the repetition to be seen.
    auto args = corvelle::commands::read_call_text(c.args);
    ASSERT_TRUE(args) << args.error();
    std::promise<Answer> promise;
    m_handler.dispatch("install_game", *args,
                       [&promise](Answer answer) { promise.set_value(std::move(answer)); });
    // Blocks until the worker has answered, which the callback's reference to promise depends on.
    auto answer = promise.get_future().get();
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.args;
  }
}

TEST_F(Bridge, InstallGameAnswersManifestErrorsFromTheWorker) {
  for (const auto& c : kInstallArgumentCases) {
    EXPECT_EQ(error_of("install_game", json::parse(c.args)), c.error) << c.args;
  }
  // A refused manifest must leave no game folder behind, even where its id was valid.
  EXPECT_FALSE(std::filesystem::exists(m_data.studio() / "Games" / "demo"));
}

// The five core commands and the nine the launcher adds beside them, each once.
TEST_F(Bridge, TheTableHoldsEachLauncherCommandOnceAndNoNearMiss) {
  std::vector<std::string> names;
  for (const auto& command : corvelle::commands::command_table()) names.emplace_back(command.name);
  // The table's own order is not checked. Sorting keeps duplicates, so a name listed twice makes
  // the vectors differ.
  std::ranges::sort(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"cancel_install", "delete_game", "discard_download", "get_disk_usage",
                                      "get_installed_games", "get_kept_downloads", "get_play_stats",
                                      "get_running_games", "install_game", "launch_game",
                                      "open_game_resources", "repair_game", "stop_game", "verify_game"}));

  std::vector<std::string> near_misses{"", " ", "_", "game", "opener:" + names.front()};
  for (const auto& name : names) {
    EXPECT_TRUE(CommandHandler::is_launcher_command(name)) << name;
    std::string capitalised = name;
    // toupper is undefined for negative values, which a plain char may hold, hence the cast.
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    std::string upper = name;
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string dashed = name;
    std::ranges::replace(dashed, '_', '-');
    // Eight variants of each name; with 14 names and the five above that makes 117. The last adds
    // a zero byte: "stop_game" becomes ten bytes long, and a lookup that stopped at the zero would
    // wrongly accept it.
    near_misses.insert(near_misses.end(), {capitalised, upper, dashed, name + " ", " " + name, name + "s",
                                           name.substr(0, name.size() - 1), name + std::string(1, '\0')});
  }
  for (const auto& name : near_misses) {
    bool answered = false;
    EXPECT_FALSE(CommandHandler::is_launcher_command(name)) << '"' << name << '"';
    EXPECT_EQ(m_handler.dispatch(name, json::object(), [&](Answer) { answered = true; }), Dispatch::NotFound)
        << '"' << name << '"';
    EXPECT_FALSE(answered) << '"' << name << '"';
  }
}

// Each row, called with no arguments, reads what the row says it takes and
// answers from where the row says it runs.
TEST_F(Bridge, EachCommandDecodesAndRunsAsItsRowSays) {
  using corvelle::commands::RunsOn;
  using corvelle::commands::Takes;
  for (const auto& command : corvelle::commands::command_table()) {
    const std::string name(command.name);
    auto result = call(name, json::object());
    ASSERT_EQ(result.dispatch, Dispatch::Accepted) << name;
    ASSERT_TRUE(result.answer) << name;
    const bool on_caller = command.runs_on == RunsOn::Caller;
    // A worker may answer before dispatch returns too: only the thread tells them apart.
    if (on_caller) {
      EXPECT_TRUE(result.answered_before_return) << name;
    }
    // Compares two truth values, so it fails both when a caller command runs on a worker and when
    // a worker command runs on the caller.
    EXPECT_EQ(result.answering_thread == std::this_thread::get_id(), on_caller) << name;
    const std::string error = *result.answer ? "<no error>" : result.answer->error();
    // Commands that take nothing must succeed even in an empty data home. A new kind of argument
    // needs a case of its own here, as without one its commands' errors would go unchecked.
    switch (command.takes) {
      case Takes::Nothing:
        EXPECT_EQ(error, "<no error>") << name;
        break;
      case Takes::GameId:
        EXPECT_EQ(error, "invalid args `gameId` for command `" + name + "`: command " + name +
                             " missing required key gameId");
        break;
      case Takes::Manifest:
        EXPECT_EQ(error, "invalid args `manifest` for command `" + name + "`: command " + name +
                             " missing required key manifest");
        break;
    }
  }
}

}  // namespace
