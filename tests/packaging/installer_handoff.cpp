// Starts a launcher installer exactly as the Windows self-updater does (the
// same command-line functions, the shell's "open" verb, shown normally), but
// waits for it instead of ending, so the release tests can look at the result.
//   installer_handoff nsis|msi INSTALLER [LAUNCHER ARGUMENTS...]
#include <windows.h>
// clang-format off
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/wide_text.h"
#include "updater/installer_command_line.h"

namespace {

using namespace corvelle;

std::optional<std::string> system_root() {
  const wchar_t* value = _wgetenv(L"SYSTEMROOT");
  if (value == nullptr) return std::nullopt;
  return platform::utf8_from_wide(value);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) {
    std::fprintf(stderr, "usage: installer_handoff nsis|msi INSTALLER [LAUNCHER ARGUMENTS...]\n");
    return 2;
  }
  const std::string kind = platform::utf8_from_wide(argv[1]);
  const std::string installer = platform::utf8_from_wide(argv[2]);
  std::vector<std::string> launcher_arguments;
  for (int i = 3; i < argc; ++i) launcher_arguments.push_back(platform::utf8_from_wide(argv[i]));

  const updater::InstallMode mode = updater::InstallMode::Passive;
  const updater::InstallerCommand command =
      kind == "msi" ? updater::msi_command(installer, mode, launcher_arguments, {}, system_root())
                    : updater::nsis_command(installer, mode, launcher_arguments, {});
  std::printf("%s %s\n", command.program.c_str(), command.parameters.c_str());
  std::fflush(stdout);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring program = platform::wide_from_utf8(command.program);
  const std::wstring parameters = platform::wide_from_utf8(command.parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info) || info.hProcess == nullptr) {
    std::fprintf(stderr, "the installer did not start (error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  std::printf("installer exit status %lu\n", status);
  return static_cast<int>(status);
}
