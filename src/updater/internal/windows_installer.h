#pragma once
// Puts a verified Windows release where its installer can be started: a bare
// installer is written under a fixed name, a ZIP is unpacked and its first
// ".exe" or ".msi" taken. Portable so it runs in the Linux test suite.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/installer_command_line.h"

namespace corvelle::updater {

inline constexpr const char* kInvalidBinaryFormat = "invalid updater binary format";
inline constexpr const char* kBinaryNotInArchive = "binary for the current target not found in the archive";

struct PreparedInstaller {
  InstallerKind kind = InstallerKind::Nsis;
  std::filesystem::path folder;  // the update temp folder; left in place afterwards
  std::filesystem::path file;    // the installer to start
};

Result<PreparedInstaller> prepare_windows_installer(std::span<const std::byte> release,
                                                    const std::filesystem::path& temp_root,
                                                    std::string_view product_name, std::string_view version);

}  // namespace corvelle::updater
