#include "shell/windows/webview2_loader.h"

#include <string>

#include "platform/system_error.h"

namespace corvelle::shell {
namespace {

std::string hresult_text(HRESULT result) {
  // A wrapped Win32 code reads better as itself ("(os error 2)").
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return platform::system_error_text(HRESULT_CODE(result));
  return platform::system_error_text(static_cast<int>(result));
}

}  // namespace

Result<webview2::CreateEnvironmentFunction> load_webview2_loader() {
  // Only the executable's own folder and the system folders are searched:
  // a loader planted in the working directory or on PATH is never picked up.
  HMODULE loader = LoadLibraryExW(kWebView2LoaderFile, nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (loader == nullptr) {
    return fail("the WebView2 loader (WebView2Loader.dll) could not be loaded: " +
                platform::last_system_error_text());
  }
  auto* create = reinterpret_cast<webview2::CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(loader, webview2::kCreateEnvironmentExport)));
  if (create == nullptr) {
    return fail(std::string("the WebView2 loader (WebView2Loader.dll) has no ") +
                webview2::kCreateEnvironmentExport + ": " + platform::last_system_error_text());
  }
  return create;
}

std::string webview2_environment_failure_text(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return "the Microsoft Edge WebView2 Runtime is not installed; install it from Microsoft and start the "
           "launcher again (" +
           hresult_text(result) + ")";
  }
  return "the Microsoft Edge WebView2 Runtime could not be started: " + hresult_text(result);
}

}  // namespace corvelle::shell
