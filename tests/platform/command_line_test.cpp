// The Windows command-line quoting, checked against the splitting rules of
// the Microsoft C runtime (the same as CommandLineToArgvW).
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace corvelle::platform::windows_rules {
namespace {

struct QuoteCase {
  const char* title;
  const char* argument;
  const char* quoted;
};

constexpr QuoteCase kQuoteCases[] = {
    {"plain", "ressources", "ressources"},
    {"empty", "", R"("")"},
    {"space", R"(C:\My Games\demo\ressources)", R"("C:\My Games\demo\ressources")"},
    {"tab", "a\tb", "\"a\tb\""},
    {"backslashes without quotes stay single", R"(C:\Games\demo\ressources)", R"(C:\Games\demo\ressources)"},
    {"trailing backslash before the closing quote is doubled", R"(C:\My Games\)", R"("C:\My Games\\")"},
    {"inner quote", R"(say "hi")", R"("say \"hi\"")"},
    {"backslashes before an inner quote are doubled", R"(a\\"b)", R"("a\\\\\"b")"},
    {"backslashes elsewhere in a quoted argument stay single", R"(a\\b c)", R"("a\\b c")"},
    {"lone quote", R"(")", R"("\"")"},
};

class QuoteArgument : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgument, QuotesOnlyWhatTheRuntimeWouldSplitOrMangle) {
  EXPECT_EQ(quote_argument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuoteArgument, ::testing::ValuesIn(kQuoteCases),
                         [](const auto& case_info) { return std::to_string(case_info.index); });

TEST(CommandLine, ProgramThenArgumentsJoinedBySpaces) {
  EXPECT_EQ(
      command_line("explorer", {R"(C:\Users\Ana Maria\AppData\Local\CorvelleStudio\Games\demo\ressources)"}),
      R"(explorer "C:\Users\Ana Maria\AppData\Local\CorvelleStudio\Games\demo\ressources")");
  // The program name is read without escapes, so its trailing backslash-free
  // path is only wrapped, never escaped.
  EXPECT_EQ(command_line(R"(C:\Program Files\Game\Game.exe)", {}), R"("C:\Program Files\Game\Game.exe")");
  EXPECT_EQ(command_line("game.exe", {"", "x"}), R"(game.exe "" x)");
}

}  // namespace
}  // namespace corvelle::platform::windows_rules
