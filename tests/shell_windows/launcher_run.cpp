/*
 * Runs the launcher as a child process on a desktop made for the tests and watches it from
 * outside. The constructor enters that desktop, puts a copy of the executable in the run's folder,
 * writes the scenario and starts the process, which finds the scenario through an environment
 * variable and the log's path inside it. The wait methods then poll the child's windows, its log
 * or its exit until a timeout. Window searches see only the desktop of the calling thread, so they
 * belong on a thread that has called enter_test_desktop.
 */
#include "launcher_run.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace corvelle::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Roomy enough for the restored 1400 x 900 window with its frame.
constexpr const wchar_t* kDesktopSize = L"1920x1080";
// The polling loops check before they sleep, so even a zero timeout looks once.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// One desktop per test process: Wine keeps a desktop as long as its
// wineserver, which outlives the X display of the test that made it, and a
// desktop on a display that is gone shows no window at all.
const std::wstring& desktop_name() {
  static const std::wstring name = L"CorvelleShellTests-" + std::to_wstring(GetCurrentProcessId());
  return name;
}

}  // namespace

// Wine shows the Linux root as drive Z:, so "/build/app.exe" becomes "Z:\build\app.exe". A path
// without a leading slash keeps its separators and is only widened.
fs::path build_path(const char* linux_path) {
  std::string text(linux_path);
  if (!text.empty() && text.front() == '/') {
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
    text = "Z:" + text;
  }
  return fs::path(widen(text));
}

namespace {

// The caller owns both handles in the result and has to close them.
PROCESS_INFORMATION start_launcher(const fs::path& folder, const fs::path& scenario) {
  // Set in the test process itself and inherited, since CreateProcessW gets no environment block.
  // A later start overwrites the variable, but a child already running keeps its own copy.
  SetEnvironmentVariableW(L"CORVELLE_WEBVIEW2_STANDIN", scenario.wstring().c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  std::wstring desktop = desktop_name();
  startup.lpDesktop = desktop.data();
  // The quotes keep a folder with spaces in one piece. CreateProcessW may write to the command
  // line, so it needs a mutable string.
  std::wstring command = L"\"" + (folder / L"CorvelleLauncher.exe").wstring() + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.wstring().c_str(),
                      &startup, &process)) {
    throw std::runtime_error("CorvelleLauncher.exe could not be started: error " +
                             std::to_string(GetLastError()));
  }
  return process;
}

// The scenario is taken by value, so adding the log's path leaves the caller's JSON alone. The
// stream is a temporary that closes with its statement, so the file is complete before a launcher
// starts.
void write_scenario(const fs::path& path, json scenario, const fs::path& log) {
  scenario["log"] = narrow(log.wstring());
  std::ofstream(path, std::ios::binary) << scenario.dump();
}

std::string window_text(HWND window) {
  // Starts out empty, so a failed read gives "". Longer texts are cut to 4095 characters.
  wchar_t text[4096] = L"";
  GetWindowTextW(window, text, 4096);
  return narrow(text);
}

}  // namespace

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted: "é" is one wide character and gives two bytes. Empty text returns early
// because the API rejects a length of zero.
std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The desktop is made once per process, but every call moves the calling thread onto it. The
// returned handle is shared, so callers must not close it.
HDESK enter_test_desktop() {
  static HDESK desktop = [] {
    const std::wstring size(kDesktopSize);
    // Written before the desktop is created, so that Wine finds the size. The length is in bytes
    // with the terminator: "1920x1080" has 9 characters, so (9 + 1) * 2 = 20.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", desktop_name().c_str(), REG_SZ,
                    size.c_str(), static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
    return CreateDesktopW(desktop_name().c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  }();
  SetThreadDesktop(desktop);
  return desktop;
}

std::vector<HWND> windows_of_process(DWORD process_id, const wchar_t* class_name) {
  struct Search {
    DWORD process_id;
    const wchar_t* class_name;
    std::vector<HWND> found;
  } search{process_id, class_name, {}};
  // EnumWindows returns only after the last callback, so a pointer to the local search stays valid
  // throughout.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[256] = L"";
        GetClassNameW(window, name, 256);
        if (owner == s->process_id && std::wstring(name) == s->class_name) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

LauncherRun::LauncherRun(const json& scenario, WithLoader loader) {
  m_desktop = enter_test_desktop();
  fs::copy_file(build_path(CORVELLE_LAUNCHER_EXE), folder() / L"CorvelleLauncher.exe");
  if (loader == WithLoader::Yes) {
    fs::copy_file(build_path(CORVELLE_STANDIN_LOADER), folder() / L"WebView2Loader.dll");
  }
  m_scenario = folder() / L"scenario.json";
  m_log = folder() / L"log.json";
  // The scenario must be on disk before the process that reads it starts.
  write_scenario(m_scenario, scenario, m_log);
  m_process = start_launcher(folder(), m_scenario);
}

LauncherRun::~LauncherRun() {
  // A zero timeout only asks whether the process still runs. TerminateProcess does not wait for
  // the end, hence the second wait, bounded at ten seconds.
  if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(m_process.hProcess, 1);
    WaitForSingleObject(m_process.hProcess, 10000);
  }
  CloseHandle(m_process.hThread);
  CloseHandle(m_process.hProcess);
}

// Uses the same executable and scenario but its own log, so the two runs do not share one. A log
// named second.json gets second-scenario.json beside it. The destructor does not end this process;
// its handles belong to the caller.
PROCESS_INFORMATION LauncherRun::start_another(const fs::path& log) const {
  const fs::path scenario = log.parent_path() / (log.stem().wstring() + L"-scenario.json");
  json copy = json::parse(std::ifstream(m_scenario, std::ios::binary), nullptr, false);
  write_scenario(scenario, copy, log);
  return start_launcher(folder(), scenario);
}

HWND LauncherRun::wait_for_window(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (HWND window : windows_of_process(m_process.dwProcessId, L"CorvelleLauncher.Window")) {
      if (IsWindowVisible(window)) return window;
    }
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

std::optional<LauncherRun::MessageBoxSeen> LauncherRun::wait_for_message_box(
    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    // This is the window class of standard Windows dialogs, message boxes included.
    for (HWND box : windows_of_process(m_process.dwProcessId, L"#32770")) {
      if (!IsWindowVisible(box)) continue;
      // The box's text sits in its static controls.
      MessageBoxSeen seen{box, window_text(box) + "\n"};
      // Adds each static text after the title line with nothing between them: title "Error" and
      // text "Missing" give "Error", a line break, "Missing".
      EnumChildWindows(
          box,
          [](HWND child, LPARAM data) -> BOOL {
            wchar_t name[64] = L"";
            GetClassNameW(child, name, 64);
            if (_wcsicmp(name, L"Static") == 0)
              reinterpret_cast<MessageBoxSeen*>(data)->text += window_text(child);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&seen));
      return seen;
    }
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// A missing file gives null and a half-written one a discarded value instead of an exception.
// Neither is an object, so wait_for_log simply tries again.
json LauncherRun::read_log() const {
  std::ifstream in(m_log, std::ios::binary);
  if (!in) return json();
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

json LauncherRun::wait_for_log(const std::function<bool(const json&)>& ready,
                               std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  json log;
  do {
    log = read_log();
    if (log.is_object() && ready(log)) return log;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  // On a timeout this is the last log read, which may be null, discarded or not ready, so callers
  // must check it.
  return log;
}

std::optional<DWORD> LauncherRun::wait_for_exit(std::chrono::milliseconds timeout) const {
  // A timeout leaves the process running; the exit code is read only once it has ended.
  if (WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD status = 0;
  GetExitCodeProcess(m_process.hProcess, &status);
  return status;
}

}  // namespace corvelle::testing
