#pragma once
// The few file-system operations the installer needs beyond std::filesystem:
// unbuffered output files created with the archive's permission bits, an
// atomic swap of two folders (a journaled one where the system has no atomic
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

class OutputFile {
 public:
  // Creates (or truncates) `path`. `unix_mode` is the entry's rwx bits when the
  // archive carries them; the owner always gets read and write, and the
  // process umask applies as for any new file.
  static Result<OutputFile> create(const std::filesystem::path& path, std::optional<std::uint32_t> unix_mode);
  // Opens `path` (created when missing, owner-only) so that every write lands
  // at its end; an interrupted download goes on from where it stopped.
  static Result<OutputFile> open_to_append(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Reserves room for `size` bytes without changing the file's length, where
  // the file system can; a hint only.
  void reserve(std::uint64_t size);
  Status write(std::span<const std::byte> data);
  Status close();

 private:
  explicit OutputFile(int handle) : m_handle(handle) {}
  int m_handle = -1;
};

// Creates `folder` and its missing parents; `unix_mode` as for OutputFile,
// with the owner always able to enter and write.
Status create_folder(const std::filesystem::path& folder, std::optional<std::uint32_t> unix_mode);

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

// Gives execute permission to each class (user, group, other) that may read
// the regular file `relative` names inside `root`, when it has no execute bit
// at all. The name comes from a manifest, so it is resolved strictly inside
// `root`: a ".." that climbs above it, an absolute name or a link met on the
// way means the file is not one of ours, and nothing is opened or changed.
Status ensure_executable_inside(const std::filesystem::path& root, std::string_view relative);

// Whether `relative` names a regular file inside `root` that is reached
// without passing a link (a symbolic link; on Windows any reparse point, a
// junction included) on the way or at its end: a file of the game folder
// itself, not one elsewhere that a link in the folder points to.
bool is_plain_file_inside(const std::filesystem::path& root, std::string_view relative);

// platform::remove_tree, for which a missing path is not an error either.
Status remove_tree(const std::filesystem::path& path);

}  // namespace corvelle::installer
