/*
 * Opens an archive read-only and serves reads at explicit offsets through one descriptor, which
 * the object owns and closes. The size is taken once, at open, and read_exact does not consult it:
 * running out of bytes shows up as a zero-length read. Failed system calls become texts through
 * io_error_text, while early end of file gets the truncated-data text.
 */
#include "archive/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "archive/zip_errors.h"

namespace corvelle::archive {

std::string io_error_text(int code) {
  // The GNU strerror_r returns the message, possibly not in `buffer`; plain
  // strerror may share one buffer between the threads that unpack.
  char buffer[256];
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(kIoErrorPrefix) + message + " (os error " + std::to_string(code) + ")";
}

Result<FileReader> FileReader::open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // close may overwrite errno, so the fstat code is saved before it.
    const int code = errno;
    ::close(fd);
    return fail(io_error_text(code));
  }
  // A read-only open succeeds on a directory, so it is turned away here with the system's own text
  // for EISDIR.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(io_error_text(EISDIR));
  }
  return FileReader(fd, static_cast<std::uint64_t>(info.st_size));
}

// The source is left holding kNone, so its destructor does not close the descriptor that now
// belongs here.
FileReader::FileReader(FileReader&& other) noexcept
    : m_native(std::exchange(other.m_native, kNone)), m_size(other.m_size) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (m_native != kNone) ::close(static_cast<int>(m_native));
    m_native = std::exchange(other.m_native, kNone);
    m_size = other.m_size;
  }
  return *this;
}

FileReader::~FileReader() {
  if (m_native != kNone) ::close(static_cast<int>(m_native));
}

Status FileReader::read_exact(std::uint64_t offset, std::span<std::byte> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread may return less than asked: if 60 of 100 bytes arrive, the next pass asks for 40 at
    // offset + 60.
    const ssize_t got = ::pread(static_cast<int>(m_native), out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    // The file shrank under us, or a record points past its end.
    if (got == 0) return fail(kTruncatedData);
    done += static_cast<std::size_t>(got);
  }
  return {};
}

void FileReader::advise_sequential(std::uint64_t offset, std::uint64_t length) const {
  ::posix_fadvise(static_cast<int>(m_native), static_cast<off_t>(offset), static_cast<off_t>(length),
                  POSIX_FADV_SEQUENTIAL);
}

}  // namespace corvelle::archive
