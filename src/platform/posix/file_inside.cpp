/*
 * Resolves a relative name below a root folder without following symbolic links there, either to
 * make a regular file executable or to tell whether it is one. Both functions first reduce the
 * name to plain components, then open each folder relative to the descriptor of the one before, so
 * a link put in place of a folder ends the walk.
 */
#include "platform/file_inside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_error.h"

namespace corvelle::platform {
namespace fs = std::filesystem;

namespace {

Status fail_with_errno() { return fail(last_system_error_text()); }

class Descriptor {
 public:
  explicit Descriptor(int handle) : m_handle(handle) {}
  Descriptor(const Descriptor&) = delete;
  // In the folder walks the child is opened through the old descriptor before this runs, so the
  // parent can be closed here and the walk keeps one folder open at a time.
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
  // At the last component find gives npos, min caps it at the size, and start becomes size + 1,
  // which ends the loop. "a/./b/../c" gives {a, c}; "a/../.." is refused at the second "..".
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

Status ensure_executable_inside(const fs::path& root, std::string_view relative) {
  const auto components = components_inside(relative);
  // A name that does not stay inside counts as success with nothing changed, and so does a folder
  // or file that cannot be opened below the root.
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
  // Execute follows read for each class: 0640 becomes 0750, and 0600 becomes 0700. The mask drops
  // the file type and keeps the other mode bits.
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
  // Looks at the entry without opening it, so an unreadable file still counts, while a link is
  // judged as a link and gives false.
  if (::fstatat(folder.get(), components->back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(info.st_mode);
}

}  // namespace corvelle::platform
