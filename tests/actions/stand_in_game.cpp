// A stand-in game for the running-games tests, one program for Linux and
// Windows. Games are started without arguments, so it reads what to do from
// the environment the launcher hands down:
//   CORVELLE_STAND_IN_NOTES     a file to which each of its processes appends its id
//   CORVELLE_STAND_IN_RELEASES  a folder; each process runs until a file named
//                               by its id appears there
//   CORVELLE_STAND_IN_ROLE      "start": a start program, which starts the game
//                               (this program again) and exits at once
//   CORVELLE_STAND_IN_CLOSE     "ignore": the polite close request (SIGTERM;
//                               WM_CLOSE to its window) is ignored
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool ignores_close() { return setting("CORVELLE_STAND_IN_CLOSE") == "ignore"; }

unsigned long own_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

bool released() {
  return std::filesystem::exists(std::filesystem::path(setting("CORVELLE_STAND_IN_RELEASES")) /
                                 std::to_string(own_id()));
}

void note_own_id() {
  std::ofstream(setting("CORVELLE_STAND_IN_NOTES"), std::ios::app) << own_id() << "\n" << std::flush;
}

#ifdef _WIN32

int start_game() {
  SetEnvironmentVariableW(L"CORVELLE_STAND_IN_ROLE", L"game");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    return 2;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    if (!ignores_close()) DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A window as a game has one, so that the polite request has somewhere to go.
int play() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = on_message;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"CorvelleStandInGame";
  RegisterClassW(&window_class);
  if (!CreateWindowExW(0, window_class.lpszClassName, L"Stand-in game", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                       nullptr, nullptr, window_class.hInstance, nullptr))
    return 3;
  note_own_id();
  while (!released()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return 0;
      DispatchMessageW(&message);
    }
  }
  return 0;
}

#else

int start_game() {
  ::setenv("CORVELLE_STAND_IN_ROLE", "game", 1);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* const argv[] = {const_cast<char*>(self.c_str()), nullptr};
  pid_t game = 0;
  return ::posix_spawn(&game, self.c_str(), nullptr, nullptr, argv, environ) == 0 ? 0 : 2;
}

int play() {
  if (ignores_close()) ::signal(SIGTERM, SIG_IGN);
  note_own_id();
  while (!released()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}

#endif

}  // namespace

int main() {
  if (setting("CORVELLE_STAND_IN_ROLE") == "start") {
    note_own_id();
    return start_game();
  }
  return play();
}
