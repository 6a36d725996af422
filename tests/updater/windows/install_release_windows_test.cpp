// The Windows self-update hand-off with a real process: a launcher stand-in
// runs install_release on a release that is a stand-in installer, which
// records how it was started. The launcher must clean up first, start the
// installer through the shell, and end with status 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "support/temp_folder.h"
#include "updater/installer_command_line.h"

namespace corvelle::updater {
namespace {

namespace fs = std::filesystem;

// The helper programs are built into the same folder as this test.
fs::path beside_test(const wchar_t* name) {
  // Built from the running executable's own path, so the helpers are found whatever the working
  // directory is.
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return fs::path(own).parent_path() / name;
}
const fs::path kLauncherStandIn = beside_test(L"install_release_probe.exe");
const fs::path kInstallerStandIn = beside_test(L"installer_standin.exe");

// The launcher's own arguments, which the installer must get back.
const std::vector<std::string> kLauncherArguments = {"--minimized", "C:\\My Games\\"};

using Scratch = ::corvelle::testing::TempFolder;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// path::string() would convert to the Windows code page, while the command builders and the record
// are compared as UTF-8. u8string() gives char8_t, so the bytes are copied into a plain string.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Sets variables for the launcher stand-in and puts ours back afterwards.
class ScopedEnvironment {
 public:
  // Changes this process's own environment, because CreateProcessW is called with a null
  // environment block and the child then inherits ours. The installer gets the variables through
  // the launcher in the same way.
  explicit ScopedEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
    for (const auto& [name, value] : variables) {
      // Windows limits a variable to 32767 characters, so this buffer holds the longest one with
      // its terminator.
      wchar_t saved[32768];
      const DWORD length = GetEnvironmentVariableW(name.c_str(), saved, 32768);
      // A length of zero is saved as nullopt, which the destructor turns into the null that
      // deletes the variable.
      m_saved.emplace_back(name, length > 0 ? std::optional<std::wstring>(saved) : std::nullopt);
      SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved)
      SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> m_saved;
};

// Runs the launcher stand-in with the launcher arguments and `environment`
// added to ours; gives its exit status.
DWORD run_launcher(const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
  const ScopedEnvironment scoped(environment);
  const std::wstring program = kLauncherStandIn.wstring();
  const std::string arguments =
      platform::windows_rules::command_line("install_release_probe", kLauncherArguments);
  // Widens byte by byte, which is right only for ASCII, so kLauncherArguments has to stay ASCII.
  std::wstring command(arguments.begin(), arguments.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // The command line is passed as a writable buffer because CreateProcessW may modify it. The
  // program path is given separately, so the name at the start of the command line does not decide
  // what runs.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return 1000;
  }
  // If the launcher is still running after 60 seconds, the status read below is STILL_ACTIVE
  // (259). That, 1000 and 1001 all differ from the statuses the probe itself returns, so none
  // passes for a real ending.
  WaitForSingleObject(started.hProcess, 60000);
  DWORD status = 1001;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return status;
}

// The installer is a separate process that may start after the launcher has ended, so its record
// is polled for. A timeout returns a text instead of failing here, and the caller's comparison
// then shows it.
std::string wait_for(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(file)) return read(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "(the installer never started)";
}

// The single update temp folder the hand-off made in `temp`.
fs::path update_folder_in(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.path().filename().wstring().starts_with(L"Corvelle Launcher-2.0.1-updater-"))
      found.push_back(entry);
  }
  // Two matches give an empty path just as none does, so a hand-off that made a second folder
  // fails the test too.
  return found.size() == 1 ? found.front() : fs::path();
}

TEST(InstallReleaseWindows, AnNsisInstallerIsStartedAfterTheCleanUpAndTheLauncherEndsWithZero) {
  const Scratch scratch;
  const fs::path temp = scratch.path() / "temp";
  fs::create_directories(temp);
  const fs::path record = scratch.path() / "record.txt";
  const fs::path marker = scratch.path() / "cleaned-up";
  // The installer program itself serves as the release. Both TMP and TEMP point into the scratch
  // folder, so the update folder can be found there and other runs' folders are not counted.
  const DWORD status = run_launcher({{L"CORVELLE_PROBE_RELEASE", kInstallerStandIn.wstring()},
                                     {L"CORVELLE_STANDIN_CLEANUP_MARKER", marker.wstring()},
                                     {L"CORVELLE_STANDIN_RECORD", record.wstring()},
                                     {L"TMP", temp.wstring()},
                                     {L"TEMP", temp.wstring()}});
  EXPECT_EQ(status, 0u);
  const std::string recorded = wait_for(record);

  const fs::path folder = update_folder_in(temp);
  ASSERT_FALSE(folder.empty()) << "no single update temp folder in " << utf8(temp);
  const fs::path installer = folder / "Corvelle Launcher-2.0.1-installer.exe";
  EXPECT_TRUE(fs::exists(installer));
  const InstallerCommand expected =
      nsis_command(utf8(installer), InstallMode::Passive, kLauncherArguments, {});
  EXPECT_EQ(expected.parameters, "/P /R /UPDATE /ARGS --minimized \"C:\\My Games\\\\\"");
  // The first line of the record shows that the clean-up had run by the time the installer
  // started; the rest is the command line it received.
  EXPECT_EQ(recorded, "cleaned-up-before\n\"" + utf8(installer) + "\" " + expected.parameters + "\n");
}

TEST(InstallReleaseWindows, AnMsiPackageIsHandedToMsiexecUnderSystemRoot) {
  const Scratch scratch;
  const fs::path temp = scratch.path() / "temp";
  const fs::path system_root = scratch.path() / "Windows";
  fs::create_directories(temp);
  fs::create_directories(system_root / "System32");
  // The recording program takes msiexec's place under a scratch system root, so the real Windows
  // Installer is not run.
  fs::copy_file(kInstallerStandIn, system_root / "System32" / "msiexec.exe");
  // A compound document's signature is all that marks an MSI package.
  const fs::path package = scratch.path() / "release.msi";
  // The explicit length keeps exactly the 8 signature bytes; the 512 zeros after them give the
  // file a body without making it a real package.
  write(package, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'));
  const fs::path record = scratch.path() / "record.txt";
  const fs::path marker = scratch.path() / "cleaned-up";
  const DWORD status = run_launcher({{L"CORVELLE_PROBE_RELEASE", package.wstring()},
                                     {L"CORVELLE_STANDIN_CLEANUP_MARKER", marker.wstring()},
                                     {L"CORVELLE_STANDIN_RECORD", record.wstring()},
                                     {L"CORVELLE_PROBE_SYSTEMROOT", system_root.wstring()},
                                     {L"TMP", temp.wstring()},
                                     {L"TEMP", temp.wstring()}});
  EXPECT_EQ(status, 0u);
  const std::string recorded = wait_for(record);

  const fs::path folder = update_folder_in(temp);
  ASSERT_FALSE(folder.empty());
  const fs::path installer = folder / "Corvelle Launcher-2.0.1-installer.msi";
  EXPECT_TRUE(fs::exists(installer));
  const InstallerCommand expected =
      msi_command(utf8(installer), InstallMode::Passive, kLauncherArguments, {}, utf8(system_root));
  EXPECT_EQ(recorded, "cleaned-up-before\n\"" + utf8(system_root / "System32" / "msiexec.exe") + "\" " +
                          expected.parameters + "\n");
}

TEST(InstallReleaseWindows, AReleaseOfNoKnownFormatFailsAndTheLauncherGoesOn) {
  const Scratch scratch;
  const fs::path release = scratch.path() / "release.bin";
  write(release, "not an installer");
  const DWORD status =
      run_launcher({{L"CORVELLE_PROBE_RELEASE", release.wstring()},
                    {L"CORVELLE_STANDIN_CLEANUP_MARKER", (scratch.path() / "cleaned-up").wstring()},
                    {L"TMP", scratch.path().wstring()},
                    {L"TEMP", scratch.path().wstring()}});
  // 3 is the probe's status for install_release having returned, which it does only on failure.
  EXPECT_EQ(status, 3u);
  // A launcher that keeps running must not have been cleaned up, so the format has to be rejected
  // before before_exit is called.
  EXPECT_FALSE(fs::exists(scratch.path() / "cleaned-up"));
}

}  // namespace
}  // namespace corvelle::updater
