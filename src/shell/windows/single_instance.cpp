#include "shell/windows/single_instance.h"

#include "shell/windows/wide_text.h"

namespace corvelle::shell {
namespace {

// How long a later start looks for the running launcher's window: it may be
// starting (no window yet) or ending (lock still held).
constexpr int kSettleSteps = 100;
constexpr DWORD kSettleStepMs = 100;

bool ask_window_to_come_forward() {
  HWND window = FindWindowW(kLauncherWindowClass, nullptr);
  if (window == nullptr) return false;
  // The player just started this process, so it may give the foreground
  // away; the running launcher could not take it by itself.
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  AllowSetForegroundWindow(owner);
  PostMessageW(window, come_forward_message(), 0, 0);
  return true;
}

}  // namespace

UINT come_forward_message() {
  static const UINT message = RegisterWindowMessageW(L"CorvelleLauncher.ComeForward");
  return message;
}

// "Local\": one launcher per signed-in session, as each session has its own
// data folder and its own windows.
LauncherInstanceLock::LauncherInstanceLock(std::string_view identifier)
    : m_name(L"Local\\" + wide_from_utf8(identifier) + L".instance") {}

bool LauncherInstanceLock::try_claim() {
  if (m_mutex != nullptr) return true;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, m_name.c_str());
  // Without the mutex nothing can be known about other launchers; running
  // is better than refusing to start.
  if (mutex == nullptr) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  m_mutex = mutex;
  return true;
}

InstanceRole LauncherInstanceLock::settle() {
  for (int step = 0; step < kSettleSteps; ++step) {
    if (try_claim()) return InstanceRole::Running;
    if (ask_window_to_come_forward()) return InstanceRole::Later;
    Sleep(kSettleStepMs);
  }
  // Held all along by a launcher that never shows a window: do not start a
  // second one beside it.
  return InstanceRole::Later;
}

void LauncherInstanceLock::release() {
  if (m_mutex == nullptr) return;
  CloseHandle(m_mutex);
  m_mutex = nullptr;
}

bool LauncherInstanceLock::claim_again() { return try_claim(); }

void bring_window_forward(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace corvelle::shell
