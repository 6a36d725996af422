#pragma once
// How the installed launcher was packaged. The packaging writes a file
// "installer-kind" beside the launcher's executable: "nsis" or "msi" from the
// Windows installers, "deb" from the Debian package (whose executable lives
// in /usr/lib/corvelle-launcher/ for that reason). A launcher without the
// file (or with anything else in it) does not know its kind: a per-user copy
// on Linux, a copied folder on Windows. Portable so it is tested everywhere.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvelle::updater {

inline constexpr const char* kInstallerKindFileName = "installer-kind";
inline constexpr const char* kDebianPackageKind = "deb";

// "nsis", "msi", "deb", or empty when the kind is unknown.
std::string recorded_installer_kind(const std::filesystem::path& executable_folder);

// Who puts a newer release in place.
enum class UpdateHandling {
  SelfUpdate,      // the launcher itself (the self-updater's hand-off)
  PackageManager,  // the system's package manager: the launcher only says so
};

UpdateHandling update_handling_for(std::string_view installer_kind);

}  // namespace corvelle::updater
