// Reading the calls that reach the WebView2 window as web messages. Any
// frame and any page may post one, so reading is bounded, and a call is
// still answered by its number when its text cannot be read whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/arguments.h"
#include "shell/windows/webview2_bridge.h"

namespace corvelle::shell {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct MessageCase {
  const char* title;
  std::string text;
  std::optional<long long> answered_id;  // nullopt: nobody to answer
  std::optional<std::string> problem;
  std::string argument_error;  // "" when the arguments were read whole
};

TEST(WebMessageCall, HostileMessagesAreAnsweredByTheirNumberWhenTheyHaveOne) {
  const MessageCase cases[] = {
      {"longer than a call may be",
       R"({"id":7,"call":{"name":"launch_game","args":{"gameId":")" + std::string(2 << 20, 'x') + R"("}}})",
       7, kMalformedCall, ""},
      {"longer, and no number in front", std::string(2 << 20, ' ') + R"({"id":7,"call":{}})", std::nullopt,
       std::nullopt, ""},
      {"nested past the limit beside the arguments",
       R"({"id":8,"call":{"name":"launch_game","args":{},"x":)" + nested(500000) + "}}", 8, kMalformedCall,
       ""},
      {"nested past the limit in an argument",
       R"({"id":9,"call":{"name":"launch_game","args":{"gameId":)" + nested(500000) + "}}}", 9, std::nullopt,
       "invalid args `gameId` for command `launch_game`: recursion limit exceeded at line 1 column 40"},
  };
  for (const auto& c : cases) {
    const auto call = read_web_message_call(c.text);
    ASSERT_EQ(call.has_value(), c.answered_id.has_value()) << c.title;
    if (!call) continue;
    EXPECT_EQ(call->id, *c.answered_id) << c.title;
    EXPECT_EQ(call->problem, c.problem) << c.title;
    EXPECT_EQ(commands::nested_too_deep_error(call->args, call->name).value_or(""), c.argument_error)
        << c.title;
  }
}

}  // namespace
}  // namespace corvelle::shell
