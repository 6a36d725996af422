#include "commands/call_text.h"

#include <gtest/gtest.h>

namespace {

using corvelle::commands::arguments_member;
using corvelle::commands::read_call_text;

struct RepeatedCase {
  const char* title;
  const char* envelope;
  // pointer, name, line, column; "" when nothing repeats inside args
  const char* expected;
};

std::string describe_repeated(const corvelle::commands::CallArguments& args) {
  std::string out;
  for (const auto& r : args.repeated_members) {
    out += (out.empty() ? "" : "; ") + r.object_pointer + " " + r.name + " " + std::to_string(r.position.line) +
           ":" + std::to_string(r.position.column);
  }
  return out;
}

// Positions count from the arguments' own first byte, as if the arguments had
// been read alone, so the window and corvelle-cli give the same text.
const RepeatedCase kRepeated[] = {
    {"one line", R"({"name":"install_game","args":{"manifest":{"id":"a","zip":"x","zip":"y"}}})",
     "/manifest zip 1:37"},
    {"args on a later line, repetition further down", "{\"name\":\"x\",\n  \"args\": {\"manifest\": {\n\"id\":1,\n  \"id\":2}}}",
     "/manifest id 3:6"},
    {"inside an array element", R"({"args":{"list":[{"a":1},{"a":1,"b":2,"a":3}]}})", "/list/1 a 1:33"},
    {"names with / and ~ in the pointer", R"({"args":{"a/b~":{"k":1,"k":2}}})", "/a~1b~0 k 1:18"},
    {"top of the arguments", R"({"args":{"gameId":"a","gameId":"b"}})", " gameId 1:22"},
    {"repetitions outside args are not the arguments'", R"({"name":"a","name":"b","args":{"x":{"k":1}}})", ""},
    {"the overwritten first args is gone", R"({"args":{"k":1,"k":2},"args":{"m":{}}})", ""},
    {"no args", R"({"name":"a","x":{"k":1,"k":2}})", ""},
};

TEST(CallText, RepeatedMembersAreNotedWhereTheArgumentsPutThem) {
  for (const auto& c : kRepeated) {
    auto call = read_call_text(c.envelope);
    ASSERT_TRUE(call) << c.title << ": " << call.error();
    EXPECT_EQ(describe_repeated(arguments_member(*call, "args")), c.expected) << c.title;
  }
}

TEST(CallText, TheValueKeepsTheLastOfARepeatedMember) {
  auto call = read_call_text(R"({"args":{"manifest":{"zip":"first","zip":"second"}}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(arguments_member(*call, "args").value, nlohmann::json::parse(R"({"manifest":{"zip":"second"}})"));
}

TEST(CallText, TextThatIsNotJsonGivesTheReadersMessage) {
  for (const char* text : {"", "{not json", "{} {}", "{\"a\":1,}"}) {
    auto call = read_call_text(text);
    ASSERT_FALSE(call) << text;
    EXPECT_TRUE(call.error().starts_with("[json.exception.parse_error.")) << call.error();
  }
}

}  // namespace
