#pragma once
// The local application-data folder of one test: a fresh temporary folder
// named by CORVELLE_DATA_DIR, which the launcher honours on every platform,
// so that no test reads or writes the real one.
#include <filesystem>
#include <string_view>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace corvelle::testing {

class TempDataFolder {
 public:
  explicit TempDataFolder(TempFolderAccess access = TempFolderAccess::OwnerOnly);

  // What local_app_data_folder() answers; it exists, the studio folder not yet.
  const std::filesystem::path& root() const { return m_folder.path(); }
  std::filesystem::path studio() const { return root() / "CorvelleStudio"; }
  std::filesystem::path games() const { return studio() / "Games"; }
  std::filesystem::path registry_file() const { return studio() / "installed.json"; }

  // Writes installed.json as another program would, creating the studio folder.
  void write_registry(std::string_view bytes) const;

 private:
  TempFolder m_folder;
  ScopedEnv m_override;
};

}  // namespace corvelle::testing
