/*
 * Checks how the text of a call is read: which members repeat inside the arguments, where deep
 * nesting is cut, and which texts are refused. read_call_text turns a whole envelope into a value
 * with notes on its containers and repeated members. arguments_at then narrows that result to what
 * lies under a pointer, with pointers and positions counted anew from there. The tests turn the
 * remaining notes into text through pointer_of and nesting_limit_detail and compare that.
 */
#include "commands/call_text.h"

#include <gtest/gtest.h>

namespace {

using corvelle::commands::arguments_at;
using corvelle::commands::first_cut;
using corvelle::commands::kMaxCallDepth;
using corvelle::commands::kMaxCallTextBytes;
using corvelle::commands::read_call_text;

// The pointer of the innermost of `count` nested first elements.
std::string zeros(std::size_t count) {
  std::string pointer;
  for (std::size_t i = 0; i < count; ++i) pointer += "/0";
  return pointer;
}

// With depth 2 and inside 1 this gives [[1]], so the bracket at column n opens level n.
std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

struct RepeatedCase {
  const char* title;
  const char* envelope;
  const char* pointer;
  // pointer, name, line, column; "" when nothing repeats inside args
  const char* expected;
};

// Joins the notes with "; " and gives "" when there are none. For {"gameId":"a","gameId":"b"} the
// object is the top of the arguments, so its pointer is empty and the text starts with a blank: "
// gameId 1:22". Column 22 is the closing quote of the second name, which fills columns 15 to 22.
std::string describe_repeated(const corvelle::commands::CallArguments& args) {
  std::string out;
  for (const auto& r : args.repeated_members) {
    out += (out.empty() ? "" : "; ") + corvelle::commands::pointer_of(args, r.object) + " " + r.name + " " +
           std::to_string(r.position.line) + ":" + std::to_string(r.position.column);
  }
  return out;
}

// Positions count from the arguments' own first byte, as if the arguments had
// been read alone, so the window and corvelle-cli give the same text.
const RepeatedCase kRepeated[] = {
    {"one line", R"({"name":"install_game","args":{"manifest":{"id":"a","zip":"x","zip":"y"}}})", "/args",
     "/manifest zip 1:37"},
    {"args on a later line, repetition further down",
     "{\"name\":\"x\",\n  \"args\": {\"manifest\": {\n\"id\":1,\n  \"id\":2}}}", "/args", "/manifest id 3:6"},
    {"nested deeper, as WebView2's envelope has it",
     R"({"id":7,"call":{"name":"install_game","args":{"manifest":{"zip":"x","zip":"y"}}}})", "/call/args",
     "/manifest zip 1:28"},
    {"inside an array element", R"({"args":{"list":[{"a":1},{"a":1,"b":2,"a":3}]}})", "/args",
     "/list/1 a 1:33"},
    {"names with / and ~ in the pointer", R"({"args":{"a/b~":{"k":1,"k":2}}})", "/args", "/a~1b~0 k 1:18"},
    {"top of the arguments", R"({"args":{"gameId":"a","gameId":"b"}})", "/args", " gameId 1:22"},
    {"repetitions outside args are not the arguments'", R"({"name":"a","name":"b","args":{"x":{"k":1}}})",
     "/args", ""},
    {"the overwritten first args is gone", R"({"args":{"k":1,"k":2},"args":{"m":{}}})", "/args", ""},
    {"no args", R"({"name":"a","x":{"k":1,"k":2}})", "/args", ""},
};

TEST(CallText, RepeatedMembersAreNotedWhereTheArgumentsPutThem) {
  for (const auto& c : kRepeated) {
    auto call = read_call_text(c.envelope);
    ASSERT_TRUE(call) << c.title << ": " << call.error();
    EXPECT_EQ(describe_repeated(arguments_at(*call, c.pointer)), c.expected) << c.title;
  }
}

// The later zip replaces the earlier one in the value, so only the notes can tell that there were
// two.
TEST(CallText, TheValueKeepsTheLastOfARepeatedMember) {
  auto call = read_call_text(R"({"args":{"manifest":{"zip":"first","zip":"second"}}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(arguments_at(*call, "/args").value, nlohmann::json::parse(R"({"manifest":{"zip":"second"}})"));
}

TEST(CallText, TextThatIsNotJsonGivesTheReadersMessage) {
  for (const char* text : {"", "{not json", "{} {}", "{\"a\":1,}"}) {
    auto call = read_call_text(text);
    ASSERT_FALSE(call) << text;
    EXPECT_TRUE(call.error().starts_with("[json.exception.parse_error.")) << call.error();
  }
}

struct DepthCase {
  const char* title;
  std::string envelope;
  // Where the arguments lie in the envelope; "" checks the whole call.
  const char* pointer;
  // The cut's pointer and message as seen from `pointer`; "" when nothing is cut there.
  std::string cut_pointer;
  std::string cut_detail;
};

// The value keeps every level up to the limit; the one past it is read
// through and stands as null, and reading goes on after it.
TEST(CallText, NestingPastTheLimitIsCutWhereItStartsAndReadingGoesOn) {
  // The limit counts from the envelope, not from the arguments. It is 32, so the 33rd bracket of a
  // bare array is the cut one, at column 33. In the later-line case the envelope, args and gameId
  // use three levels, the first bracket is level 4 and the 30th is level 33: hence column 30, and
  // 32 - 3 zeros after /gameId/x.
  const DepthCase cases[] = {
      {"as deep as allowed", nested(kMaxCallDepth), "", "", ""},
      {"one level more", nested(kMaxCallDepth + 1), "", zeros(kMaxCallDepth),
       "recursion limit exceeded at line 1 column 33"},
      {"half a million levels, a megabyte of text", nested(500000), "", zeros(kMaxCallDepth),
       "recursion limit exceeded at line 1 column 33"},
      {"inside the arguments, on a later line, counted from them",
       "{\"name\":\"launch_game\",\n \"args\": {\"gameId\": {\"x\":\n" + nested(kMaxCallDepth) +
           "}}, \"after\": 1}",
       "/args", "/gameId/x" + zeros(kMaxCallDepth - 3), "recursion limit exceeded at line 2 column 30"},
      {"outside the arguments: theirs are whole",
       "{\"junk\":" + nested(kMaxCallDepth) + ",\"args\":{\"gameId\":\"a\"}}", "/args", "", ""},
  };
  for (const auto& c : cases) {
    auto call = read_call_text(c.envelope);
    ASSERT_TRUE(call) << c.title << ": " << call.error();
    const auto read = c.pointer[0] == 0 ? *call : arguments_at(*call, c.pointer);
    const auto cut = first_cut(read);
    if (c.cut_pointer.empty()) {
      EXPECT_FALSE(cut) << c.title;
      continue;
    }
    ASSERT_TRUE(cut) << c.title;
    EXPECT_EQ(corvelle::commands::pointer_of(read, *cut), c.cut_pointer) << c.title;
    EXPECT_EQ(corvelle::commands::nesting_limit_detail(read.containers[*cut]), c.cut_detail) << c.title;
    // at throws when a step of the pointer is absent, so this also shows that the levels above the
    // cut were kept.
    EXPECT_TRUE(read.value.at(nlohmann::json::json_pointer(c.cut_pointer)).is_null()) << c.title;
  }
  // The object and array inside lie past the limit too, so reading has to pass over mixed
  // containers and still find b.
  auto after = read_call_text("{\"a\":" + nested(kMaxCallDepth * 2, "1,{\"k\":[2]}") + ",\"b\":[3]}");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->value["b"], nlohmann::json::parse("[3]"));
}

TEST(CallText, ATextLongerThanTheLimitIsNotRead) {
  // The two braces bring the text to exactly the limit, which is still read; the extra blank below
  // makes it one byte too long.
  const std::string padding(kMaxCallTextBytes - 2, ' ');
  EXPECT_TRUE(read_call_text("{" + padding + "}"));
  auto too_long = read_call_text("{" + padding + " }");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "call text longer than 1048576 bytes");
}

}  // namespace
