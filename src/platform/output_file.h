#pragma once
// Files the launcher writes: unpacked game files, downloads that grow across
// attempts, and the self-updater's verified releases. Unbuffered: callers
// write in large pieces. One implementation per platform (posix/, windows/).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "common/result.h"

namespace corvelle::platform {

class OutputFile {
 public:
  // Creates (or truncates) `path`. `unix_mode` is an archive entry's rwx bits
  // when it carries them; the owner always gets read and write, and the
  // process umask applies as for any new file.
  [[nodiscard]] static Result<OutputFile> create(const std::filesystem::path& path,
                                                 std::optional<std::uint32_t> unix_mode);
  // Creates `path`, which must not exist yet, with exactly `unix_mode` (the
  // umask does not narrow it: a new launcher must stay executable).
  [[nodiscard]] static Result<OutputFile> create_new(const std::filesystem::path& path,
                                                     std::uint32_t unix_mode = 0644);
  // Opens `path` (created when missing, owner-only) so that every write lands
  // at its end; an interrupted download goes on from where it stopped.
  [[nodiscard]] static Result<OutputFile> open_to_append(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Reserves room for `size` bytes without changing the file's length, where
  // the file system can; a hint only.
  void reserve(std::uint64_t size);
  [[nodiscard]] Status write(std::span<const std::byte> data);
  // Flushes the data to the disk before closing: a rename that follows must
  // never expose a file whose contents are still in flight.
  [[nodiscard]] Status sync_and_close();
  [[nodiscard]] Status close();

 private:
  explicit OutputFile(std::intptr_t handle) : m_handle(handle) {}
  std::intptr_t m_handle = -1;
};

// create_new, write and close in one.
[[nodiscard]] Status write_new_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Creates `folder` and its missing parents; `unix_mode` as for
// OutputFile::create, with the owner always able to enter and write.
[[nodiscard]] Status create_folder(const std::filesystem::path& folder,
                                   std::optional<std::uint32_t> unix_mode);

}  // namespace corvelle::platform
