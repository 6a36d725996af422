// The games the launcher starts, followed in-process with real processes of
// the stand-in game (stand_in_game.cpp), on Linux and under Windows alike.
#include "actions/running_games.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "library_fixture.h"
#include "support/files.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"

namespace corvelle::actions {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::LibraryTest;
using corvelle::testing::ScopedEnv;
using corvelle::testing::status_text;
using namespace std::chrono_literals;

bool process_exists(unsigned long id) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#else
  return ::kill(static_cast<pid_t>(id), 0) == 0;
#endif
}

void kill_process(unsigned long id) {
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
  if (process) {
    TerminateProcess(process, 9);
    CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

bool wait_until_gone(unsigned long id, std::chrono::milliseconds patience = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (process_exists(id)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

#ifdef _WIN32
// Wine starts its desktop process when a session's first window is made, as
// a child of the process that makes it: were that a game, the desktop would
// join the game's job and keep it running. On Windows the desktop is always
// there already; here the test makes the first window.
void start_the_desktop() {
  static const HWND first_window =
      CreateWindowExW(0, L"STATIC", L"desktop", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(first_window, nullptr);
}
#else
void start_the_desktop() {}
#endif

// The game "demo" is the stand-in game; every test chooses its behaviour.
class RunningGamesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    start_the_desktop();
    fs::create_directories(m_releases);
    const fs::path folder = games_root() / "demo";
    install("demo", folder.string(), {kExecutable});
    fs::remove(folder / kExecutable);
    fs::copy_file(CORVELLE_STAND_IN_GAME, folder / kExecutable);
  }

  // A failed test must not leave its stand-in games behind.
  void TearDown() override {
    for (unsigned long id : noted(0)) kill_process(id);
    LibraryTest::TearDown();
  }

  // The ids the game's processes noted, once there are `count` of them.
  std::vector<unsigned long> noted(std::size_t count) {
    for (int tries = 0; tries < 400; ++tries) {
      std::vector<unsigned long> ids;
      std::ifstream file(m_notes);
      for (unsigned long id = 0; file >> id;) ids.push_back(id);
      if (ids.size() >= count) return ids;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  void release(unsigned long id) { corvelle::testing::write_file(m_releases / std::to_string(id), ""); }

#ifdef _WIN32
  static constexpr const char* kExecutable = "Game.exe";
#else
  static constexpr const char* kExecutable = "Game";
#endif
  fs::path m_notes = m_temp.path() / "notes";
  fs::path m_releases = m_temp.path() / "releases";
  ScopedEnv m_notes_setting{"CORVELLE_STAND_IN_NOTES", corvelle::testing::path_utf8(m_notes)};
  ScopedEnv m_releases_setting{"CORVELLE_STAND_IN_RELEASES", corvelle::testing::path_utf8(m_releases)};
  ScopedEnv m_role{"CORVELLE_STAND_IN_ROLE", "start"};
  corvelle::testing::RecordingSink m_events;
};

TEST_F(RunningGamesTest, AStartProgramThatExitsAtOnceRunsUntilTheGameItStartedEnds) {
  RunningGames games(m_events);
  ASSERT_EQ(status_text(games.launch("demo")), "ok");
  const auto ids = noted(2);
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_TRUE(wait_until_gone(ids[0])) << "the start program exits at once";
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(games.is_running("demo"));
  EXPECT_TRUE(games.running().contains("demo"));

  release(ids[1]);
  const auto events = m_events.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(std::string("game-started"), nlohmann::json{{"gameId", "demo"}}));
  EXPECT_EQ(events[1].first, "game-exited");
  EXPECT_EQ(events[1].second["gameId"], "demo");
  EXPECT_FALSE(games.is_running("demo"));
}

struct StopCase {
  const char* name;
  const char* close_handling;
  bool polite_is_enough;
};

class StopGame : public RunningGamesTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopGame, EndsTheWholeTreeAndAnswersOnceItHasEnded) {
  const ScopedEnv handling("CORVELLE_STAND_IN_CLOSE", GetParam().close_handling);
  RunningGames games(m_events);
  ASSERT_EQ(status_text(games.launch("demo")), "ok");
  const auto ids = noted(2);
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_TRUE(wait_until_gone(ids[0]));

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(status_text(games.stop("demo")), "ok");
  const auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_TRUE(wait_until_gone(ids[1], 2s)) << "the game has ended when stop answers";
  EXPECT_FALSE(games.is_running("demo"));
  // The grace time is behaviour, not speed: a game that ignores the polite
  // request is given it in full, one that heeds it is not held to it.
  if (GetParam().polite_is_enough) {
    EXPECT_LT(waited, 5s);
  } else {
    EXPECT_GE(waited, 5s);
  }
  EXPECT_EQ(status_text(games.stop("demo")), "Game not running");
}

const StopCase kStopCases[] = {
    {"HeedsTheCloseRequest", "heed", true},
    {"IgnoresTheCloseRequest", "ignore", false},
};
INSTANTIATE_TEST_SUITE_P(Games, StopGame, ::testing::ValuesIn(kStopCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RunningGamesTest, TwoCopiesRunUntilBothEnd) {
  const ScopedEnv role("CORVELLE_STAND_IN_ROLE", "game");
  RunningGames games(m_events);
  ASSERT_EQ(status_text(games.launch("demo")), "ok");
  ASSERT_EQ(status_text(games.launch("demo")), "ok");
  const auto ids = noted(2);
  ASSERT_EQ(ids.size(), 2u);

  release(ids[0]);
  ASSERT_TRUE(wait_until_gone(ids[0]));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(games.is_running("demo"));
  release(ids[1]);
  const auto events = m_events.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].first, "game-exited");
}

TEST_F(RunningGamesTest, TheGameOutlivesTheLauncher) {
  std::vector<unsigned long> ids;
  {
    RunningGames games(m_events);
    ASSERT_EQ(status_text(games.launch("demo")), "ok");
    ids = noted(2);
    ASSERT_EQ(ids.size(), 2u);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(process_exists(ids[1]));
  release(ids[1]);
  EXPECT_TRUE(wait_until_gone(ids[1]));
}

}  // namespace
}  // namespace corvelle::actions
