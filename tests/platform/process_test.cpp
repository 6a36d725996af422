#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "temp_folder.h"

namespace corvelle::platform {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::read_file;
using corvelle::testing::status_text;
using corvelle::testing::TempFolder;
using corvelle::testing::write_file;

std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits (generously: this is not a speed test) until `path` holds `count` lines.
std::vector<std::string> wait_for_lines(const fs::path& path, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<std::string> lines = read_lines(path);
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = read_lines(path);
  }
  return lines;
}

void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Our children that have ended but were never waited for.
std::vector<std::string> zombie_children() {
  std::vector<std::string> zombies;
  const std::string own_pid = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = read_file(entry.path() / "stat");
    const auto end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) continue;
    std::istringstream fields(stat.substr(end_of_name + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    if (parent == own_pid && state == "Z") zombies.push_back(entry.path().filename());
  }
  return zombies;
}

class StartDetached : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous_cwd = fs::current_path();
    fs::create_directories(m_temp.path() / "cwd");
    fs::current_path(m_temp.path() / "cwd");
  }
  void TearDown() override { fs::current_path(m_previous_cwd); }

  TempFolder m_temp;
  fs::path m_previous_cwd;
};

TEST_F(StartDetached, EveryStartIsOneMoreRunDetachedFromUs) {
  const fs::path log = m_temp.path() / "runs.log";
  const fs::path game = m_temp.path() / "game folder" / "Game";
  fs::create_directories(game.parent_path());
  // One line per run, written at once so that two runs cannot interleave.
  write_script(game,
               "printf '%s|%s|%s|%s\\n' \"$(pwd -P)\" \"$#\" \"$CORVELLE_TEST_MARK\" "
               "\"$PPID\" >> '" +
                   log.string() + "'\n");
  const corvelle::testing::ScopedEnv mark("CORVELLE_TEST_MARK", "inherited");

  ASSERT_EQ(status_text(start_detached(game, {})), "ok");
  ASSERT_EQ(status_text(start_detached(game, {})), "ok");

  const std::vector<std::string> runs = wait_for_lines(log, 2);
  ASSERT_EQ(runs.size(), 2u);
  const std::string cwd = fs::canonical(m_temp.path() / "cwd").string();
  for (const std::string& run : runs) {
    EXPECT_TRUE(run.starts_with(cwd + "|0|inherited|")) << run;
    EXPECT_NE(run, cwd + "|0|inherited|" + std::to_string(::getpid())) << "still our child";
  }
  EXPECT_EQ(zombie_children(), std::vector<std::string>{});
}

TEST_F(StartDetached, ProgramOutlivesTheProcessThatStartedIt) {
  const fs::path marker = m_temp.path() / "still-running";
  const fs::path game = m_temp.path() / "Game";
  write_script(game, "sleep 0.3\necho alive > '" + marker.string() + "'\n");

  const pid_t launcher = ::fork();
  if (launcher == 0) ::_exit(start_detached(game, {}) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(wait_for_lines(marker, 1), std::vector<std::string>{"alive"});
}

TEST_F(StartDetached, LauncherDescriptorsAreNotPassedOn) {
  const fs::path log = m_temp.path() / "fds.log";
  const int open_file = ::open("/proc/self/stat", O_RDONLY);  // no close-on-exec
  ASSERT_GE(open_file, 3);
  const fs::path game = m_temp.path() / "Game";
  write_script(game, "if [ -e /proc/self/fd/" + std::to_string(open_file) +
                         " ]; then echo open; else echo closed; fi >> '" + log.string() + "'\n");

  ASSERT_EQ(status_text(start_detached(game, {})), "ok");
  EXPECT_EQ(wait_for_lines(log, 1), std::vector<std::string>{"closed"});
  ::close(open_file);
}

TEST_F(StartDetached, FailuresAnswerTheSystemErrorText) {
  const fs::path folder = m_temp.path() / "a folder";
  fs::create_directories(folder);
  const fs::path not_executable = m_temp.path() / "Game.txt";
  write_file(not_executable, "#!/bin/sh\nexit 0\n");
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

  const struct {
    fs::path program;
    const char* expected;
  } cases[] = {
      {folder, "Permission denied (os error 13)"},
      {not_executable, "Permission denied (os error 13)"},
      {m_temp.path() / "missing", "No such file or directory (os error 2)"},
      {not_executable / "below-a-file", "Not a directory (os error 20)"},
  };
  for (const auto& [program, expected] : cases) {
    EXPECT_EQ(status_text(start_detached(program, {})), expected) << program;
  }
  EXPECT_EQ(zombie_children(), std::vector<std::string>{});
}

TEST_F(StartDetached, FromPathSearchesPathAndPassesArgumentsWhole) {
  const fs::path bin = m_temp.path() / "bin";
  const fs::path empty_bin = m_temp.path() / "empty bin";
  fs::create_directories(bin);
  fs::create_directories(empty_bin);
  const fs::path log = m_temp.path() / "args.log";
  write_script(bin / "corvelle-stand-in", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n");
  const std::string previous_path = corvelle::testing::environment_value("PATH").value_or("");
  Status started;
  Status missing;
  {
    const corvelle::testing::ScopedEnv path("PATH",
                                            empty_bin.string() + ":" + bin.string() + ":" + previous_path);
    started = start_detached_from_path("corvelle-stand-in", {"/a folder/with spaces"});
    missing = start_detached_from_path("corvelle-no-such-program", {});
  }

  ASSERT_EQ(status_text(started), "ok");
  EXPECT_EQ(wait_for_lines(log, 1), std::vector<std::string>{"1|/a folder/with spaces"});
  EXPECT_EQ(status_text(missing), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvelle::platform
