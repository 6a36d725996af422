// Windows hand-off: the verified release is written to a new update temp
// folder, the shell cleans up, and the installer starts through the shell's
// "open" verb with its window shown normally. The launcher then ends at once
// with status 0, so the installer can replace its files; whether the
// installer really started is not examined.
#include "updater/internal/install_release.h"

#include <windows.h>
// clang-format off
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"
#include "updater/internal/windows_installer.h"

namespace corvelle::updater {
namespace {

// The launcher's own arguments, without the program path.
std::vector<std::string> own_arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; argv != nullptr && i < count; ++i) arguments.push_back(platform::utf8_from_wide(argv[i]));
  if (argv != nullptr) LocalFree(argv);
  return arguments;
}

std::optional<std::string> system_root() {
  const wchar_t* value = _wgetenv(L"SYSTEMROOT");
  if (value == nullptr) return std::nullopt;
  return platform::utf8_from_wide(value);
}

std::string utf8_path(const std::filesystem::path& path) { return platform::utf8_from_wide(path.native()); }

}  // namespace

Status install_release(const UpdaterSettings& settings, const FoundUpdate& update,
                       std::span<const std::byte> release) {
  std::error_code error;
  const std::filesystem::path temp_root = std::filesystem::temp_directory_path(error);
  if (error) return fail(platform::system_error_text(error));
  const std::string version = update.document.version.to_string();
  auto prepared = TRY(prepare_windows_installer(release, temp_root, settings.product_name, version));

  const std::string file = utf8_path(prepared.file);
  const InstallerCommand command =
      prepared.kind == InstallerKind::Nsis
          ? nsis_command(file, settings.install_mode, own_arguments(), settings.installer_args)
          : msi_command(file, settings.install_mode, own_arguments(), settings.installer_args, system_root());

  if (settings.before_exit) settings.before_exit();

  const std::wstring program = platform::wide_from_utf8(command.program);
  const std::wstring parameters = platform::wide_from_utf8(command.parameters);
  // Shell verbs may be served by COM handlers; this worker thread has not
  // entered COM yet.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  // Ends at once: the shell has cleaned up, and destructors of objects other
  // threads still use must not run under them.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace corvelle::updater
