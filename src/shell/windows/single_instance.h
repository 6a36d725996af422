#pragma once
// One launcher per session: two launchers installing the same game break
// each other's install. The running launcher holds a named mutex; a later
// start finds the running one's window, asks it to come to the front and
// ends without a window of its own.
#include <windows.h>

#include <string>
#include <string_view>

namespace corvelle::shell {

// The class of the launcher's top-level windows, by which a later start
// finds the running launcher.
inline constexpr const wchar_t* kLauncherWindowClass = L"CorvelleLauncher.Window";

// The message a later start posts to the running launcher's window.
UINT come_forward_message();

enum class InstanceRole { Running, Later };

// The session's launcher mutex, named after the application identifier.
class LauncherInstanceLock {
 public:
  explicit LauncherInstanceLock(std::string_view identifier);
  LauncherInstanceLock(const LauncherInstanceLock&) = delete;
  LauncherInstanceLock& operator=(const LauncherInstanceLock&) = delete;
  // Not released here: the process's end releases it, after the window is gone.
  ~LauncherInstanceLock() = default;

  // Decides this start's role. When another launcher holds the lock, its
  // window is asked to come forward (Later). A launcher that is ending may
  // still hold the lock without a window: then the lock is tried again until
  // it is free (Running) or a window shows up.
  InstanceRole settle();

  // Lets a successor (a restart) become the running launcher while this one
  // is still ending; `claim_again` takes the lock back when no successor came.
  void release();
  bool claim_again();

 private:
  bool try_claim();

  std::wstring m_name;
  HANDLE m_mutex = nullptr;
};

// What the running launcher does with come_forward_message().
void bring_window_forward(HWND window);

}  // namespace corvelle::shell
