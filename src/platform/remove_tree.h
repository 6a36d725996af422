#pragma once
#include <filesystem>

#include "common/result.h"

namespace corvelle::platform {

// Removes `target` and everything below it. A link (or junction) met on the
// way is removed as a link: its target is never entered, so a game folder that
// points outside itself cannot take foreign files with it. Read-only files and
// folders are removed too. Fails with the system's error text; what was removed
// before the failure stays removed. On Windows, a file that a scanner holds
// for a moment is tried again for about two seconds.
[[nodiscard]] Status remove_tree(const std::filesystem::path& target);

// remove_tree, for which a missing `target` is no error either.
[[nodiscard]] Status remove_tree_if_present(const std::filesystem::path& target);

}  // namespace corvelle::platform
