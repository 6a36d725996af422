// Windows hand-off: start the release's installer through the shell's "open"
// verb and end at once, so the installer can replace the executable.
#include "updater/install_release.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/file_output.h"
#include "updater/windows_installer.h"

namespace corvelle::updater {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The launcher's own arguments, without the program path.
std::vector<std::string> own_arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 1; argv && i < count; ++i) out.push_back(narrow(argv[i]));
  if (argv) LocalFree(argv);
  return out;
}

std::optional<std::string> system_root() {
  const wchar_t* value = _wgetenv(L"SYSTEMROOT");
  if (!value) return std::nullopt;
  return narrow(value);
}

}  // namespace

Status install_release(const UpdaterSettings& settings, const FoundUpdate& update, std::span<const std::byte> release) {
  std::error_code ec;
  std::filesystem::path temp_root = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(file_error_text(ec));
  std::string version = update.document.version.to_string();
  auto prepared = prepare_windows_installer(release, temp_root, settings.product_name, version);
  if (!prepared) return fail(prepared.error());

  std::string file = prepared->file.u8string();
  InstallerCommand command =
      prepared->kind == InstallerKind::Nsis
          ? nsis_command(file, settings.install_mode, own_arguments(), settings.installer_args)
          : msi_command(file, settings.install_mode, own_arguments(), settings.installer_args, system_root());

  std::wstring program = widen(command.program);
  std::wstring parameters = widen(command.parameters);
  // Whether the installer started is not examined: it takes over from here.
  ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW);
  std::exit(0);
}

}  // namespace corvelle::updater
