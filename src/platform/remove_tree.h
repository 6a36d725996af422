#pragma once
#include <filesystem>

#include "common/result.h"

namespace corvelle::platform {

// Removes `target` and everything below it. A link (or junction) met on the
// way is removed as a link: its target is never entered, so a game folder that
// points outside itself cannot take foreign files with it. Read-only files and
// folders are removed too. Fails with the system's error text; what was removed
// before the failure stays removed.
Status remove_tree(const std::filesystem::path& target);

}  // namespace corvelle::platform
