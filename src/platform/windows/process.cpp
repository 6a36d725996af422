// CreateProcessW with nothing of the launcher's handed down: no inherited
// handles, the launcher's environment and working directory, default flags.
// Both handles of the new process are closed at once, so it is neither
// watched nor waited for and it outlives the launcher.
#include "platform/process.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

namespace corvelle::platform {
namespace {

// `application` names the file to run, or is null to let CreateProcessW take
// the first item of the command line and search for it the usual way
// (application folder, current folder, system folders, PATH; ".exe" added).
Status create_process(const wchar_t* application, const std::string& command_line_text) {
  std::wstring command_line = wide_from_utf8(command_line_text);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(application, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return fail(last_system_error_text());
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return {};
}

}  // namespace

Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const std::wstring application = program.wstring();
  return create_process(application.c_str(), windows_rules::command_line(utf8_from_wide(application), args));
}

Status start_detached_from_path(const std::string& program_name, const std::vector<std::string>& args) {
  return create_process(nullptr, windows_rules::command_line(program_name, args));
}

}  // namespace corvelle::platform
