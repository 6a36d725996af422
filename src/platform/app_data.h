#pragma once
#include <filesystem>

#include "common/result.h"

namespace corvelle::platform {

inline constexpr const char* kLocalAppDataNotFound = "Impossible de trouver LocalAppData";

// The current user's local application-data folder, asked afresh on every call.
// Windows: FOLDERID_LocalAppData. Linux: $XDG_DATA_HOME when set and absolute,
// else $HOME/.local/share when $HOME is absolute; otherwise kLocalAppDataNotFound.
Result<std::filesystem::path> local_app_data_folder();

}  // namespace corvelle::platform
