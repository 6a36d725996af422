#include "updater/installer_kind.h"

#include <fstream>
#include <iterator>

namespace corvelle::updater {

std::string recorded_installer_kind(const std::filesystem::path& executable_folder) {
  std::ifstream in(executable_folder / kInstallerKindFileName, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Packaging scripts may end the line in either convention.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text == "nsis" || text == "msi" || text == kDebianPackageKind) return text;
  return {};
}

UpdateHandling update_handling_for(std::string_view installer_kind) {
  // Files under /usr belong to dpkg: replacing them behind its back would
  // leave the package database describing a launcher that is not there.
  return installer_kind == kDebianPackageKind ? UpdateHandling::PackageManager : UpdateHandling::SelfUpdate;
}

}  // namespace corvelle::updater
