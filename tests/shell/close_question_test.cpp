// When closing the window is held back for the page's question.
#include "shell/internal/close_question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvelle::shell {
namespace {

using namespace std::chrono_literals;

struct Close {
  std::chrono::seconds at;
  InstallRunning install;
  bool asks_page;
};

struct CloseCase {
  const char* name;
  std::vector<Close> closes;
};

class CloseDuringInstall : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringInstall, AsksThePageOnceThenLetsASecondCloseThrough) {
  CloseQuestion question;
  const auto start = std::chrono::steady_clock::now();
  for (const Close& close : GetParam().closes) {
    EXPECT_EQ(question.ask_page_instead(close.install, start + close.at), close.asks_page)
        << "close at " << close.at.count() << " s";
  }
}

const CloseCase kCases[] = {
    {"NoInstallClosesAtOnce", {{0s, InstallRunning::No, false}}},
    {"SecondCloseSoonGoesThrough", {{0s, InstallRunning::Yes, true}, {3s, InstallRunning::Yes, false}}},
    // The player said no and went on: a close much later is a new question.
    {"CloseLongAfterAsksAgain", {{0s, InstallRunning::Yes, true}, {11s, InstallRunning::Yes, true}}},
    {"InstallEndedMeanwhile", {{0s, InstallRunning::Yes, true}, {2s, InstallRunning::No, false}}},
};
INSTANTIATE_TEST_SUITE_P(Closes, CloseDuringInstall, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvelle::shell
