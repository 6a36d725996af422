#pragma once
#include <filesystem>

namespace corvelle::testing {

// Who may enter the folder. Tests that drop to an ordinary user (POSIX
// run_unprivileged) need it open to all; Windows has no such bits.
enum class TempFolderAccess { OwnerOnly, AllUsers };

// A fresh folder with a unique name under the system's temporary folder (or
// under `base`), removed with everything below it (read-only parts included, links never
// followed) when the object goes.
class TempFolder {
 public:
  explicit TempFolder(TempFolderAccess access = TempFolderAccess::OwnerOnly,
                      const std::filesystem::path& base = {});
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace corvelle::testing
