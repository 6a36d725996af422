#pragma once
// The Windows installer's command line after a self-update. Pure functions so
// both quoting rules are checked on every platform.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle::updater {

enum class InstallMode { BasicUi, Quiet, Passive };
enum class InstallerKind { Nsis, Msi };

struct InstallerCommand {
  std::string program;
  std::string parameters;  // joined with single spaces
};

// The usual Windows argv quoting, with '/' also forcing quotes so NSIS does
// not take a launcher argument for one of its own switches.
std::string quote_nsis_argument(std::string_view argument);
// msiexec property quoting: the value lands inside LAUNCHAPPARGS="...".
std::string quote_msi_argument(std::string_view argument);

// `launcher_arguments` are the running launcher's arguments without the
// program path; `installer_arguments` are passed through unchanged.
InstallerCommand nsis_command(const std::string& installer_path, InstallMode mode,
                              const std::vector<std::string>& launcher_arguments,
                              const std::vector<std::string>& installer_arguments);
// `system_root` is %SYSTEMROOT% when set.
InstallerCommand msi_command(const std::string& package_path, InstallMode mode,
                             const std::vector<std::string>& launcher_arguments,
                             const std::vector<std::string>& installer_arguments,
                             const std::optional<std::string>& system_root);

}  // namespace corvelle::updater
