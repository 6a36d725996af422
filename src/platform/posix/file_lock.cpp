/*
 * Takes an exclusive flock on a file, created when missing, waiting without a time limit and
 * retrying after signals. The open descriptor carries the lock, so the destructor releases it by
 * closing; the file itself stays.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.h"

namespace corvelle::platform {

Result<FileLock> FileLock::acquire_exclusive(const std::filesystem::path& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_system_error_text());
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const std::string text = last_system_error_text();
    ::close(fd);
    return fail(text);
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (m_handle != kNoHandle) ::close(static_cast<int>(m_handle));
}

}  // namespace corvelle::platform
