#pragma once
// How the installed launcher was packaged. The Windows packaging writes a
// file "installer-kind" beside the launcher's executable holding "nsis" or
// "msi"; a launcher without it (or with anything else in it) does not know
// its kind. Portable so it is tested everywhere.
#include <filesystem>
#include <string>

namespace corvelle::updater {

inline constexpr const char* kInstallerKindFileName = "installer-kind";

// "nsis", "msi", or empty when the kind is unknown.
std::string recorded_installer_kind(const std::filesystem::path& executable_folder);

}  // namespace corvelle::updater
