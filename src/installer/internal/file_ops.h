#pragma once
// The few file-system operations the installer needs beyond std::filesystem
// and platform/output_file.h: an atomic swap of two folders (a journaled one where the system has no atomic
// swap), and a folder's identity that survives renames. One implementation
// per platform (posix/, windows/).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvelle::installer {

// Swaps two existing paths in one step where the file system allows it.
// Returns false (and changes nothing) where it does not; errors otherwise.
// On Windows the swap is three renames under a journal kept beside `first`
// (see windows/file_ops.cpp); afterwards the old content of `second` is at
// `first`, or beside it until settle_interrupted_exchange moves it there.
Result<bool> exchange_paths(const std::filesystem::path& first, const std::filesystem::path& second);

// Finishes (or, where it cannot, undoes) an exchange_paths(first, ...) that a
// crash or power loss interrupted, and drops its journal. Call it before
// looking at either path of an exchange that may have been cut short. Does
// nothing where exchanges are atomic or none was interrupted.
Status settle_interrupted_exchange(const std::filesystem::path& first);

// Text that names the folder itself, not its path (device and inode), or
// nothing when it cannot be read.
std::optional<std::string> folder_identity(const std::filesystem::path& folder);

}  // namespace corvelle::installer
