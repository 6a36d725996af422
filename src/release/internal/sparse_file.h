#pragma once
// A local stand-in for a remote archive: a file of the remote file's length
// in which only the fetched ranges are written, each at its own offset, the
// rest left as holes that take no disk space. Our ZIP reader then reads the
// fetched entries through their real offsets, exactly as from the whole file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace corvelle::release {

class SparseFile {
 public:
  // Creates (or truncates) `path` and gives it `size` bytes of holes.
  static Result<SparseFile> create(const std::filesystem::path& path, std::uint64_t size);
  // Opens `path` (created when missing, owner-only) keeping its length and
  // bytes, for writers that fill it at several places at once: a download
  // over several connections. Others may read, write and shorten it meanwhile.
  static Result<SparseFile> open_existing(const std::filesystem::path& path);

  SparseFile(SparseFile&& other) noexcept;
  SparseFile& operator=(SparseFile&& other) noexcept;
  SparseFile(const SparseFile&) = delete;
  SparseFile& operator=(const SparseFile&) = delete;
  ~SparseFile();

  Status write_at(std::uint64_t offset, std::span<const std::byte> bytes);
  Status close();

 private:
  // A file descriptor on POSIX, a HANDLE on Windows.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;
  explicit SparseFile(Native native) : m_native(native) {}
  Native m_native = kNone;
};

}  // namespace corvelle::release
