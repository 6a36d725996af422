/*
 * Sends page calls through a CallRouter that has a command handler and one fake facility, and
 * checks who answers or which refusal comes back. Each table row builds its own pool, handler,
 * registry and router, makes one call and compares the reply with the expected JSON or error text.
 * A counter inside the facility shows whether the call got that far, so a refusal that still ran
 * the facility would fail.
 */
#include "shell/internal/call_router.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "commands/worker_pool.h"
#include "support/data_folder.h"

namespace corvelle::shell {
namespace {

struct RouteCase {
  const char* name;
  const char* window;
  CallOrigin origin;
  const char* expected;  // the JSON answer, or the error text
  // Chooses how expected is read: as the exact error text when true, parsed as JSON when false.
  bool answered_by_error;
  bool reaches_facility;
  // The arguments' text, when they are not an empty object.
  const char* args_text = nullptr;
};

// Arguments nested past the reader's limit: cut at the 32nd bracket.
constexpr const char* kTooDeep =
    R"({"x":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})";

// The kTooDeep rows expect column 37 because {"x": takes 5 characters, which puts the 32nd bracket
// at 5 + 32. An unknown command is still answered with "not found" there, so the name is settled
// before the arguments are judged.
constexpr RouteCase kRouteCases[] = {
    {"get_installed_games", "main", CallOrigin::Local, "{}", false, false},
    {"get_installed_games", "main", CallOrigin::Remote, "Command get_installed_games not allowed by ACL",
     true, false},
    {"nope", "main", CallOrigin::Local, "Command nope not found", true, false},
    {"Get_installed_games", "main", CallOrigin::Local, "Command Get_installed_games not found", true, false},
    {"process:exit", "main", CallOrigin::Local, "\"from the facility\"", false, true},
    {"process:exit", "main", CallOrigin::Remote, "Command process:exit not allowed by ACL", true, false},
    {"process:exit", "other", CallOrigin::Local, "Command process:exit not allowed by ACL", true, false},
    // Granted, but the launcher does not offer it.
    {"window:title", "main", CallOrigin::Local, "Command window:title not found", true, false},
    {"window:set_title", "main", CallOrigin::Local, "Command window:set_title not allowed by ACL", true,
     false},
    // No command or facility runs on arguments that were not read whole;
    // the permission still answers first.
    {"get_installed_games", "main", CallOrigin::Local,
     "invalid args `x` for command `get_installed_games`: recursion limit exceeded at line 1 column 37", true,
     false, kTooDeep},
    {"process:exit", "main", CallOrigin::Local,
     "invalid args `x` for command `process:exit`: recursion limit exceeded at line 1 column 37", true, false,
     kTooDeep},
    {"process:exit", "main", CallOrigin::Remote, "Command process:exit not allowed by ACL", true, false,
     kTooDeep},
    {"nope", "main", CallOrigin::Local, "Command nope not found", true, false, kTooDeep},
};

class CallRouterTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  // Built before the test body and destroyed after it, so the folder outlives the handler and pool
  // declared there.
  corvelle::testing::TempDataFolder m_data;
};

TEST_P(CallRouterTest, PermissionFirstThenTheRightAnswerer) {
  const RouteCase& c = GetParam();
  commands::WorkerPool pool(1);
  NullEventSink events;
  commands::CommandHandler handler(pool, events);
  commands::FacilityRegistry facilities;
  int facility_calls = 0;
  facilities.add("process:exit", [&](const nlohmann::json&, commands::Reply reply) {
    ++facility_calls;
    reply(nlohmann::json("from the facility"));
  });
  CallRouter router(handler, facilities);

  std::optional<Result<nlohmann::json>> answer;
  // Replies are counted as well as stored, so a second reply to the same call is caught.
  int answers = 0;
  PageCall call{c.name, nlohmann::json::object(), c.window, c.origin, {}, {}};
  if (c.args_text != nullptr) {
    auto read = commands::read_call_text(c.args_text);
    // Text nested too deeply must still give a result here; the error is left for the router to
    // report.
    ASSERT_TRUE(read) << read.error();
    call.args = read->value;
    call.repeated_in_args = read->repeated_members;
    call.containers_in_args = read->containers;
  }
  router.handle_call(call, [&](Result<nlohmann::json> result) {
    ++answers;
    answer = std::move(result);
  });

  // Nothing waits before this check, so the reply has to arrive before handle_call returns.
  ASSERT_EQ(answers, 1);
  if (c.answered_by_error) {
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error(), c.expected);
  } else {
    ASSERT_TRUE(answer->has_value()) << answer->error();
    // The first star opens the optional, the second the Result. Comparing parsed JSON keeps
    // spacing out of the comparison.
    EXPECT_EQ(**answer, nlohmann::json::parse(c.expected));
  }
  EXPECT_EQ(facility_calls, c.reaches_facility ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, CallRouterTest, ::testing::ValuesIn(kRouteCases));

}  // namespace
}  // namespace corvelle::shell
