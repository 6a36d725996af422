/*
 * Owns one file descriptor and writes byte ranges at explicit offsets, leaving whatever is not
 * written as holes. pwrite moves no shared file position, so writers at different offsets do not
 * disturb each other. Moving hands the descriptor over and leaves kNone behind, which keeps it
 * from being closed twice.
 */
#include "release/internal/sparse_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/system_error.h"

namespace corvelle::release {

Result<SparseFile> SparseFile::create(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(platform::last_system_error_text());
  // Owned before ftruncate, so the failure return below closes the descriptor, after the error
  // text has been taken.
  SparseFile file(fd);
  // Holes on every POSIX file system worth the name.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(platform::last_system_error_text());
  return file;
}

Result<SparseFile> SparseFile::open_existing(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(platform::last_system_error_text());
  return SparseFile(fd);
}

SparseFile::SparseFile(SparseFile&& other) noexcept : m_native(std::exchange(other.m_native, kNone)) {}

SparseFile& SparseFile::operator=(SparseFile&& other) noexcept {
  if (this != &other) {
    if (m_native != kNone) ::close(static_cast<int>(m_native));
    m_native = std::exchange(other.m_native, kNone);
  }
  return *this;
}

SparseFile::~SparseFile() {
  if (m_native != kNone) ::close(static_cast<int>(m_native));
}

Status SparseFile::write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
  std::size_t done = 0;
  // pwrite may take only part of the buffer: with 100 bytes given and 60 taken, the next turn
  // writes 40 at offset + 60.
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(static_cast<int>(m_native), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail(platform::last_system_error_text());
    }
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

Status SparseFile::close() {
  // Given up before closing, so the destructor does nothing afterwards and a second close()
  // succeeds. Only here is a close error reported.
  const int fd = static_cast<int>(std::exchange(m_native, kNone));
  if (fd >= 0 && ::close(fd) != 0) return fail(platform::last_system_error_text());
  return {};
}

}  // namespace corvelle::release
