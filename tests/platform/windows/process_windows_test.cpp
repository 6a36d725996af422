// CreateProcessW as the game actions use it, with a real program that
// records what it received.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

namespace corvelle::platform {
namespace {

namespace fs = std::filesystem;

// Arguments that each break a naive quoting.
const std::vector<std::string> kHardArguments = {
    "",         "plain",     "two words",          R"(C:\My Games\)", R"(say "hi")",
    R"(a\\"b)", "tab\there", R"(\\server\share\)", "café ゲーム 🎮",   R"(trailing\)",
    R"(")",
};

// Built into the same folder as this test.
fs::path probe_program() {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return fs::path(own).parent_path() / "argv_probe.exe";
}

// Names a fresh record file and passes it to the probe through the environment. A child copies the
// environment when it starts, so the record must be constructed before the program is launched.
class ProbeRecord {
 public:
  ProbeRecord() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // The process id separates test runs going on at once, and the counter separates records
    // within one run.
    m_path = fs::path(temp) / (L"corvelle-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(s_counter++) + L".txt");
    // A file left by an earlier process with the same id would be taken for this probe's answer.
    fs::remove(m_path);
    SetEnvironmentVariableW(L"CORVELLE_PROBE_RECORD", m_path.c_str());
  }
  ~ProbeRecord() {
    std::error_code ignored;
    fs::remove(m_path, ignored);
  }

  // The lines the probe wrote, once it has written them all.
  std::vector<std::string> wait_for_lines() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(m_path, std::ios::binary);
      std::vector<std::string> lines;
      // The record is split by line, so test arguments must not contain a newline.
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (!lines.empty() && lines.back() == "end") {
        lines.pop_back();
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Returned as a line, so that a timeout appears in the failed comparison.
    return {"(the probe wrote nothing)"};
  }

 private:
  static inline int s_counter = 0;
  fs::path m_path;
};

std::vector<std::string> expected_lines(const std::vector<std::string>& arguments) {
  std::vector<std::string> lines;
  // An empty argument still gives the line "arg:", so losing it on the way would change the list.
  for (const auto& argument : arguments) lines.push_back("arg:" + argument);
  wchar_t folder[4096];
  GetCurrentDirectoryW(4096, folder);
  // The launched program is expected to inherit this process's current folder.
  lines.push_back("cwd:" + utf8_from_wide(folder));
  return lines;
}

TEST(ProcessWindows, ArgumentsArriveUnchangedAndTheLauncherFolderIsTheWorkingDirectory) {
  const ProbeRecord record;
  ASSERT_TRUE(start_detached(probe_program(), kHardArguments));
  EXPECT_EQ(record.wait_for_lines(), expected_lines(kHardArguments));
}

TEST(ProcessWindows, AProgramNameIsFoundByTheUsualSearch) {
  const ProbeRecord record;
  const std::wstring old_path = _wgetenv(L"PATH") ? _wgetenv(L"PATH") : L"";
  SetEnvironmentVariableW(L"PATH", (probe_program().parent_path().wstring() + L";" + old_path).c_str());
  // stem() drops ".exe", so the search has to supply the extension as well as the folder.
  const Status started =
      start_detached_from_path(probe_program().stem().string(), {R"(C:\Users\Ana Maria\ressources)"});
  // PATH is put back before the assertion, which would leave the test at once on failure.
  SetEnvironmentVariableW(L"PATH", old_path.c_str());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(record.wait_for_lines(), expected_lines({R"(C:\Users\Ana Maria\ressources)"}));
}

TEST(ProcessWindows, WhatCannotStartGivesTheSystemsText) {
  const fs::path folder = probe_program().parent_path();
  // A folder exists but cannot be run as a program. Just the shape of the message is checked here,
  // whereas the missing file below has its exact text compared.
  const Status from_folder = start_detached(folder, {});
  ASSERT_FALSE(from_folder);
  EXPECT_NE(from_folder.error().find(" (os error "), std::string::npos) << from_folder.error();

  const Status missing = start_detached(folder / "no-such-game.exe", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), system_error_text(ERROR_FILE_NOT_FOUND));
}

// The quoting against the system's own splitter, for the arguments above.
TEST(ProcessWindows, QuotingRoundTripsThroughCommandLineToArgvW) {
  // The probe test relies on the C runtime's splitting; this one checks the same arguments against
  // the shell's splitter without starting a process.
  const std::wstring line =
      wide_from_utf8(windows_rules::command_line(R"(C:\Program Files\Game.exe)", kHardArguments));
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(split[i]));
  // The array and its strings share one block, so a single LocalFree releases them, and they must
  // be copied out first.
  LocalFree(split);
  // The splitter returns the program name as the first element, so the expected list begins with
  // it too.
  std::vector<std::string> expected{R"(C:\Program Files\Game.exe)"};
  expected.insert(expected.end(), kHardArguments.begin(), kHardArguments.end());
  EXPECT_EQ(arguments, expected);
}

}  // namespace
}  // namespace corvelle::platform
