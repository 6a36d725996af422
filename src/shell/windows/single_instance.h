#pragma once
// One launcher per session: two launchers installing the same game break
// each other's install. The first start owns a named mutex; a later start
// finds the first one's window, asks it to come to the front and ends.
#include <windows.h>

#include <string>
#include <string_view>

namespace corvelle::shell {

// The class of the launcher's top-level windows, by which a later start
// finds the running launcher.
inline constexpr const wchar_t* kLauncherWindowClass = L"CorvelleLauncher.Window";

// The message a later start posts to the running launcher's window.
UINT come_forward_message();

enum class InstanceRole { First, Later };

// Claims the session's launcher mutex, named after the application
// identifier. The mutex stays held until the process ends.
InstanceRole claim_launcher_instance(std::string_view identifier);

// For a later start: asks the running launcher's window to come forward,
// waiting a little for it to appear if the first launcher is still starting.
// Gives whether a window was found.
bool ask_running_launcher_to_come_forward();

// What the running launcher does with come_forward_message().
void bring_window_forward(HWND window);

}  // namespace corvelle::shell
