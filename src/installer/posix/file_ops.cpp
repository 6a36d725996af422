#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "installer/file_ops.h"
#include "platform/remove_tree.h"
#include "platform/system_error.h"

namespace corvelle::installer {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kDefaultFileMode = 0666;
constexpr mode_t kRwxBits = 0777;

Status fail_with_errno() { return fail(platform::last_system_error_text()); }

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

class Descriptor {
 public:
  explicit Descriptor(int handle) : m_handle(handle) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (m_handle >= 0) ::close(m_handle);
    m_handle = std::exchange(other.m_handle, -1);
    return *this;
  }
  ~Descriptor() {
    if (m_handle >= 0) ::close(m_handle);
  }
  bool valid() const { return m_handle >= 0; }
  int get() const { return m_handle; }

 private:
  int m_handle;
};

// The components of a relative name with "." dropped and ".." applied, or
// nothing when the name is absolute, climbs above its start, carries a NUL
// (the system would end the name there) or names no file at all.
std::optional<std::vector<std::string>> components_inside(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, end - start);
    if (component == "..") {
      if (components.empty()) return std::nullopt;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.emplace_back(component);
    }
    start = end + 1;
  }
  if (components.empty()) return std::nullopt;
  return components;
}

}  // namespace

Result<OutputFile> OutputFile::create(const fs::path& path, std::optional<std::uint32_t> unix_mode) {
  const mode_t mode = unix_mode ? ((*unix_mode & kRwxBits) | S_IRUSR | S_IWUSR) : kDefaultFileMode;
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (handle < 0) return fail(platform::last_system_error_text());
  // An existing file keeps its old mode through O_TRUNC; the entry's bits win.
  if (unix_mode) {
    struct stat info {};
    if (::fstat(handle, &info) == 0 && (info.st_mode & kRwxBits) != (mode & kRwxBits)) {
      ::fchmod(handle, mode & ~process_umask());
    }
  }
  return OutputFile(handle);
}

Result<OutputFile> OutputFile::open_to_append(const fs::path& path) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (handle < 0) return fail(platform::last_system_error_text());
  return OutputFile(handle);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle >= 0) ::close(m_handle);
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle >= 0) ::close(m_handle);
}

void OutputFile::reserve(std::uint64_t size) {
  if (size == 0) return;
  ::fallocate(m_handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

Status OutputFile::write(std::span<const std::byte> data) {
  const auto* bytes = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(m_handle, bytes, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_with_errno();
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

Status OutputFile::close() {
  const int handle = std::exchange(m_handle, -1);
  if (handle >= 0 && ::close(handle) != 0) return fail_with_errno();
  return {};
}

Status create_folder(const fs::path& folder, std::optional<std::uint32_t> unix_mode) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(platform::system_error_text(error));
  if (!unix_mode) return {};
  const mode_t mode = ((*unix_mode & kRwxBits) | S_IRWXU) & ~process_umask();
  if (::chmod(folder.c_str(), mode) != 0) return fail_with_errno();
  return {};
}

Result<bool> exchange_paths(const fs::path& first, const fs::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  return fail(platform::last_system_error_text());
}

// renameat2 exchanges in one step or not at all: nothing is ever half done.
Status settle_interrupted_exchange(const fs::path&) { return {}; }

std::optional<std::string> folder_identity(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

Status ensure_executable_inside(const fs::path& root, std::string_view relative) {
  const auto components = components_inside(relative);
  if (!components) return {};
  Descriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return fail_with_errno();
  for (std::size_t i = 0; i + 1 < components->size(); ++i) {
    folder = Descriptor(
        ::openat(folder.get(), (*components)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return {};
  }
  // Non-blocking, so a FIFO of that name cannot hold the install.
  const Descriptor file(::openat(folder.get(), components->back().c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return {};
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail_with_errno();
  if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return {};
  mode_t mode = info.st_mode & 07777;
  if (mode & S_IRUSR) mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  if (::fchmod(file.get(), mode) != 0) return fail_with_errno();
  return {};
}

bool is_plain_file_inside(const fs::path& root, std::string_view relative) {
  const auto components = components_inside(relative);
  if (!components) return false;
  Descriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  for (std::size_t i = 0; folder.valid() && i + 1 < components->size(); ++i) {
    folder = Descriptor(
        ::openat(folder.get(), (*components)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!folder.valid()) return false;
  struct stat info {};
  if (::fstatat(folder.get(), components->back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(info.st_mode);
}

Status remove_tree(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) return {};
  return platform::remove_tree(path);
}

}  // namespace corvelle::installer
