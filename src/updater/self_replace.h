#pragma once
// Linux hand-off: the verified release is the new launcher executable. It is
// written beside the running one and renamed over it, so the path always
// names either the old or the new launcher, never a half-written file. The
// page then asks the process restarter to start it.
#include <cstddef>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace corvelle::updater {

// The running executable (/proc/self/exe resolved).
Result<std::filesystem::path> running_executable_path();

// Replaces `target` with `release` (an ELF executable) atomically; the
// temporary file is removed on failure.
Status replace_executable(const std::filesystem::path& target, std::span<const std::byte> release);

}  // namespace corvelle::updater
