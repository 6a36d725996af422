/*
 * Swaps two folders in a single kernel call and tells folders apart by where the file system
 * stores them, so no journal is needed here.
 */
#include "installer/internal/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/system_error.h"

namespace corvelle::installer {
namespace fs = std::filesystem;

Result<bool> exchange_paths(const fs::path& first, const fs::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) return true;
  // These errors are taken to mean that the system cannot exchange, so false reports that nothing
  // moved; other errors are failures.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  return fail(platform::last_system_error_text());
}

// renameat2 exchanges in one step or not at all: nothing is ever half done.
Status settle_interrupted_exchange(const fs::path&) { return {}; }

std::optional<std::string> folder_identity(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
  // Inode numbers repeat across file systems, so the device goes first: "2049:131".
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace corvelle::installer
