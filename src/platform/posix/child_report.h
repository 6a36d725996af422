#pragma once
// For a forked child that failed to exec: hands its errno to the parent
// through the report pipe and ends. Async-signal-safe.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace corvelle::platform {

[[noreturn]] inline void write_errno_and_exit(int pipe_fd, int code) {
  const char* bytes = reinterpret_cast<const char*>(&code);
  std::size_t written = 0;
  while (written < sizeof code) {
    const ssize_t n = ::write(pipe_fd, bytes + written, sizeof code - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::_exit(127);
}

}  // namespace corvelle::platform
