#include "shell/windows/single_instance.h"

#include "shell/windows/wide_text.h"

namespace corvelle::shell {
namespace {

// The first launcher may hold the mutex while its window is not made yet.
constexpr int kWindowWaitSteps = 100;
constexpr DWORD kWindowWaitStepMs = 100;

}  // namespace

UINT come_forward_message() {
  static const UINT message = RegisterWindowMessageW(L"CorvelleLauncher.ComeForward");
  return message;
}

InstanceRole claim_launcher_instance(std::string_view identifier) {
  // "Local\": one launcher per signed-in session, as each session has its
  // own data folder and its own windows.
  const std::wstring name = L"Local\\" + wide_from_utf8(identifier) + L".instance";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    // Without the mutex nothing can be said about other launchers; running
    // is better than refusing to start.
    return InstanceRole::First;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceRole::Later;
  }
  // Deliberately never closed: the process's end releases it.
  return InstanceRole::First;
}

bool ask_running_launcher_to_come_forward() {
  for (int step = 0; step < kWindowWaitSteps; ++step) {
    HWND window = FindWindowW(kLauncherWindowClass, nullptr);
    if (window != nullptr) {
      // The player just started this process, so it may give the foreground
      // away; the running launcher could not take it by itself.
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      AllowSetForegroundWindow(owner);
      PostMessageW(window, come_forward_message(), 0, 0);
      return true;
    }
    Sleep(kWindowWaitStepMs);
  }
  return false;
}

void bring_window_forward(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace corvelle::shell
