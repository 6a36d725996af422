/*
 * Writes a new file through a POSIX descriptor that one FileOutput owns: create opens it, write
 * may be called repeatedly, and close or sync_and_close ends it and reports errors that the
 * destructor would drop. A handle of -1 marks an object with nothing left to close.
 */
#include "updater/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.h"

namespace corvelle::updater {

std::string file_error_text(const std::error_code& error) { return platform::system_error_text(error); }

Result<FileOutput> FileOutput::create(const std::filesystem::path& path, unsigned permissions) {
  // O_EXCL makes an existing path an error instead of overwriting it.
  int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (handle < 0) return fail(platform::last_system_error_text());
  // The umask may have narrowed the mode; the launcher must stay executable.
  if (::fchmod(handle, static_cast<mode_t>(permissions)) != 0) {
    // The text is taken first because ::close may overwrite errno.
    std::string text = platform::last_system_error_text();
    ::close(handle);
    return fail(text);
  }
  return FileOutput(handle);
}

FileOutput::FileOutput(FileOutput&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

FileOutput::~FileOutput() {
  if (m_handle >= 0) ::close(m_handle);
}

Status FileOutput::write(std::span<const std::byte> bytes) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // One call may take fewer bytes than asked: if 4 of 10 are written, the next round starts at
    // offset 4 with 6 left.
    ssize_t written = ::write(m_handle, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(platform::last_system_error_text());
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

Status FileOutput::sync_and_close() {
  if (::fsync(m_handle) != 0) return fail(platform::last_system_error_text());
  return close();
}

Status FileOutput::close() {
  int handle = m_handle;
  // Cleared before ::close, so the destructor does not close the same number again, even when
  // closing fails.
  m_handle = -1;
  if (::close(handle) != 0) return fail(platform::last_system_error_text());
  return {};
}

Status write_whole_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  auto out = TRY(FileOutput::create(path));
  if (auto written = out.write(bytes); !written) return written;
  return out.close();
}

}  // namespace corvelle::updater
