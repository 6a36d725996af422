/*
 * Reads whole files into memory, and replaces a file so that its name leads to either the old
 * content or the new, never a mix. The new bytes go to a temporary sibling that is flushed and
 * closed before it is renamed over the target; a failure up to and including the rename leaves the
 * target as it was.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/system_error.h"

namespace corvelle::platform {

namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_system_error_text());
    }
    // A write may take only part of the bytes; the next round goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  // The process id keeps processes apart and the counter keeps calls within one apart. The file
  // sits beside the target because a rename cannot cross file systems.
  static std::atomic<unsigned> counter{0};
  const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
  return target.parent_path() / name;
}

// Makes the rename itself durable; the new content is already in place when
// this runs, so a folder that cannot be flushed does not fail the save.
void flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_system_error_text());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Taken before close, which may overwrite errno.
      const std::string text = last_system_error_text();
      ::close(fd);
      return fail(text);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes) {
  const auto temporary = temporary_sibling(target);
  // O_EXCL refuses a name that already exists, and this failure returns without unlinking, so a
  // file this call did not create stays.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_system_error_text());

  auto abandon = [&](std::string text) {
    ::unlink(temporary.c_str());
    return fail(std::move(text));
  };
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return abandon(written.error());
  }
  // Must come before the rename, or a crash could leave the target's name on content that never
  // reached the disk.
  if (::fsync(fd) != 0) {
    const std::string text = last_system_error_text();
    ::close(fd);
    return abandon(text);
  }
  if (::close(fd) != 0) return abandon(last_system_error_text());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(last_system_error_text());
  flush_folder(target.parent_path());
  return {};
}

}  // namespace corvelle::platform
