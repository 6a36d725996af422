#pragma once
// Whole-file reading and crash-safe whole-file replacement.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvelle::platform {

// The file's bytes; fails with the system's error text (a folder gives EISDIR's).
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Writes `bytes` to a new temporary file in the target's folder, flushes it to
// the disk, renames it over `target` and flushes the folder, so that a crash
// or a full disk at any moment leaves either the old file or the new one.
// On failure the temporary file is removed and `target` is untouched.
Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary files that replacements of `target` left behind when
// their process was killed part-way. Only safe while holding the lock that
// every writer of `target` holds, so that none of them is a save in progress.
void remove_leftover_temporaries(const std::filesystem::path& target);

}  // namespace corvelle::platform
