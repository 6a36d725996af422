#pragma once
// One run of the real CorvelleLauncher.exe for the window shell's tests: a
// fresh folder holding a copy of the executable and, unless asked otherwise,
// the stand-in WebView2Loader.dll, a scenario for the stand-in, a data folder
// of its own (CORVELLE_DATA_DIR), and the launcher started on a desktop of
// its own. Wine gives a named desktop a
// window manager of its own, so maximising and restoring behave as on
// Windows, which a bare X server does not give.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/data_folder.h"
#include "support/temp_folder.h"

namespace corvelle::testing {

enum class WithLoader { Yes, No };

class LauncherRun {
 public:
  // `scenario` is the stand-in's scenario without its "log" member, which
  // the run fills in.
  LauncherRun(const nlohmann::json& scenario, WithLoader loader = WithLoader::Yes);
  ~LauncherRun();

  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;

  // Starts one more launcher process from the same folder and scenario, with
  // its own log; for the second start of the single-instance test.
  PROCESS_INFORMATION start_another(const std::filesystem::path& log) const;

  // The launcher's visible top-level window, once it has one.
  HWND wait_for_window(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // A message box of the launcher: its whole text and its window.
  struct MessageBoxSeen {
    HWND window = nullptr;
    std::string text;
  };
  std::optional<MessageBoxSeen> wait_for_message_box(
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  // The stand-in's log once `ready` holds for it (or the last one read when
  // the time is up).
  nlohmann::json wait_for_log(const std::function<bool(const nlohmann::json&)>& ready,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  nlohmann::json read_log() const;

  // The exit status, or nullopt if the launcher is still running then.
  std::optional<DWORD> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  const std::filesystem::path& folder() const { return m_folder.path(); }
  // The launcher's local application-data folder in this run.
  const std::filesystem::path& data_folder() const { return m_data.root(); }
  DWORD process_id() const { return m_process.dwProcessId; }

 private:
  TempFolder m_folder;
  TempDataFolder m_data;
  std::filesystem::path m_scenario;
  std::filesystem::path m_log;
  HDESK m_desktop = nullptr;
  PROCESS_INFORMATION m_process{};
};

// The top-level windows of a process on the calling thread's desktop.
std::vector<HWND> windows_of_process(DWORD process_id, const wchar_t* class_name);

// The tests' desktop; the calling thread is moved onto it so that it sees
// the launcher's windows.
HDESK enter_test_desktop();

// A path of the build, as CMake spells it on the Linux side; under Wine it
// is on drive Z:.
std::filesystem::path build_path(const char* linux_path);

std::string narrow(const std::wstring& text);
std::wstring widen(const std::string& text);

}  // namespace corvelle::testing
