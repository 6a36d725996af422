#pragma once
// Files named from outside (a manifest, an archive, an index) inside a
// folder of ours, reached strictly inside it: never through a link, never
// above it. One implementation per platform (posix/, windows/).
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace corvelle::platform {

// Gives execute permission to each class (user, group, other) that may read
// the regular file `relative` names inside `root`, when it has no execute bit
// at all. The name comes from a manifest, so it is resolved strictly inside
// `root`: a ".." that climbs above it, an absolute name or a link met on the
// way means the file is not one of ours, and nothing is opened or changed.
[[nodiscard]] Status ensure_executable_inside(const std::filesystem::path& root, std::string_view relative);

// Whether `relative` names a regular file inside `root` that is reached
// without passing a link (a symbolic link; on Windows any reparse point, a
// junction included) on the way or at its end: a file of the game folder
// itself, not one elsewhere that a link in the folder points to.
bool is_plain_file_inside(const std::filesystem::path& root, std::string_view relative);

}  // namespace corvelle::platform
