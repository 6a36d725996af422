#pragma once
#include <filesystem>

#include "common/result.h"

namespace corvelle::platform {

inline constexpr const char* kLocalAppDataNotFound = "Impossible de trouver LocalAppData";

// Names a folder that replaces the local application-data folder: a portable
// install keeps its library beside itself, and tests keep theirs out of the
// real home on every platform (Windows has no XDG_DATA_HOME).
inline constexpr const char* kDataFolderOverrideVariable = "CORVELLE_DATA_DIR";

// A relative override is refused rather than ignored: falling back to the
// real folder would put a test's or a portable install's data in the player's.
inline constexpr const char* kDataFolderOverrideNotAbsolute = "CORVELLE_DATA_DIR is not an absolute path: ";

// The current user's local application-data folder, asked afresh on every call.
// $CORVELLE_DATA_DIR when set and not empty (absolute, else
// kDataFolderOverrideNotAbsolute followed by the value). Otherwise on Windows:
// FOLDERID_LocalAppData; on Linux: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share when $HOME is absolute; otherwise kLocalAppDataNotFound.
Result<std::filesystem::path> local_app_data_folder();

}  // namespace corvelle::platform
