// windows.h first: shellapi.h depends on it.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/system_error.h"
#include "platform/windows/wide_text.h"
#include "shell/internal/default_browser.h"

namespace corvelle::shell {
// The shell's "open" verb hands the URL to the handler registered for its
// scheme; the URL is one parameter, never a command line.
Status open_with_default_handler(const std::string& url) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  std::wstring wide_url = platform::wide_from_utf8(url);
  info.lpFile = wide_url.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fail(platform::last_system_error_text());
  return {};
}

}  // namespace corvelle::shell
