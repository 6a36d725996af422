#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/system_error.h"

namespace corvelle::platform {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kDefaultFileMode = 0666;
constexpr mode_t kRwxBits = 0777;

tl::unexpected<std::string> fail_with_errno() { return fail(last_system_error_text()); }

// Reading the umask through umask() briefly changes it for every thread, so
// take it from /proc once; the dance is only the fallback.
mode_t process_umask() {
  static const mode_t mask = [] {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, status))
        found = std::sscanf(line, "Umask: %o", &value) == 1;
      std::fclose(status);
      if (found) return static_cast<mode_t>(value);
    }
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

Result<OutputFile> OutputFile::create(const fs::path& path, std::optional<std::uint32_t> unix_mode) {
  const mode_t mode = unix_mode ? ((*unix_mode & kRwxBits) | S_IRUSR | S_IWUSR) : kDefaultFileMode;
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (handle < 0) return fail_with_errno();
  // An existing file keeps its old mode through O_TRUNC; the entry's bits win.
  // Failing to change it leaves the file as it was, which a later unpack of
  // the same entry corrects; the data matter more than the bits.
  if (unix_mode) {
    struct stat info {};
    if (::fstat(handle, &info) == 0 && (info.st_mode & kRwxBits) != (mode & kRwxBits)) {
      ::fchmod(handle, mode & ~process_umask());
    }
  }
  return OutputFile(handle);
}

Result<OutputFile> OutputFile::create_new(const fs::path& path, std::uint32_t unix_mode) {
  const auto mode = static_cast<mode_t>(unix_mode & kRwxBits);
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (handle < 0) return fail_with_errno();
  OutputFile file(handle);
  // The umask may have narrowed the mode.
  if (::fchmod(handle, mode) != 0) return fail_with_errno();
  return file;
}

Result<OutputFile> OutputFile::open_to_append(const fs::path& path) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (handle < 0) return fail_with_errno();
  return OutputFile(handle);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle >= 0) ::close(descriptor(m_handle));
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle >= 0) ::close(descriptor(m_handle));
}

void OutputFile::reserve(std::uint64_t size) {
  if (size == 0) return;
  // A hint: where the file system cannot reserve, the writes still succeed.
  ::fallocate(descriptor(m_handle), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

Status OutputFile::write(std::span<const std::byte> data) {
  const auto* bytes = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor(m_handle), bytes, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_with_errno();
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

Status OutputFile::sync_and_close() {
  if (::fsync(descriptor(m_handle)) != 0) return fail_with_errno();
  return close();
}

Status OutputFile::close() {
  const int handle = descriptor(std::exchange(m_handle, -1));
  if (handle >= 0 && ::close(handle) != 0) return fail_with_errno();
  return {};
}

Status write_new_file(const fs::path& path, std::span<const std::byte> bytes) {
  auto out = TRY(OutputFile::create_new(path));
  TRY(out.write(bytes));
  return out.close();
}

Status create_folder(const fs::path& folder, std::optional<std::uint32_t> unix_mode) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(system_error_text(error));
  if (!unix_mode) return {};
  const mode_t mode = ((*unix_mode & kRwxBits) | S_IRWXU) & ~process_umask();
  if (::chmod(folder.c_str(), mode) != 0) return fail_with_errno();
  return {};
}

}  // namespace corvelle::platform
