/*
 * Points the data-folder override variable at a fresh temporary folder, which must exist before
 * the variable can take its path.
 */
#include "support/data_folder.h"

#include "platform/app_data.h"
#include "support/files.h"

namespace corvelle::testing {

TempDataFolder::TempDataFolder(TempFolderAccess access)
    : m_folder(access), m_override(platform::kDataFolderOverrideVariable, path_utf8(m_folder.path())) {}

void TempDataFolder::write_registry(std::string_view bytes) const { write_file(registry_file(), bytes); }

}  // namespace corvelle::testing
