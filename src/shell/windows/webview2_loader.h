#pragma once
// Finds the WebView2 loader at run time, so the executable imports no DLL
// that Windows does not ship: a release carries Microsoft's redistributable
// WebView2Loader.dll beside CorvelleLauncher.exe.
#include "common/result.h"
#include "shell/windows/webview2_interfaces.h"

namespace corvelle::shell {

inline constexpr const wchar_t* kWebView2LoaderFile = L"WebView2Loader.dll";

// The loader's environment factory. Loaded once; later calls give the same
// function. The error names the file and the system's reason, for the player.
Result<webview2::CreateEnvironmentFunction> load_webview2_loader();

// The player's reading of a failed environment creation, e.g. the runtime
// not being installed; `result` is the HRESULT the loader gave.
std::string webview2_environment_failure_text(HRESULT result);

}  // namespace corvelle::shell
