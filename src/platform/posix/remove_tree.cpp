// Walks by directory descriptor (openat/unlinkat with O_NOFOLLOW) so that a
// link swapped in for a folder during the walk is removed as a link, never
// entered.
#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/path_compare.h"
#include "platform/system_error.h"

namespace corvelle::platform {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }

 private:
  int m_fd;
};

Status errno_failure(int code) { return fail(system_error_text(code)); }

// Opens a sub-folder for the walk. A folder without read or search permission
// for its owner is given them first: a read-only folder must still be emptied.
Result<int> open_folder(int parent_fd, const char* name) {
  int fd = ::openat(parent_fd, name, kOpenFolderFlags);
  if (fd < 0 && errno == EACCES) {
    struct stat info {};
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
        ::fchmodat(parent_fd, name, (info.st_mode & 07777) | S_IRWXU, 0) == 0) {
      fd = ::openat(parent_fd, name, kOpenFolderFlags);
    }
  }
  if (fd < 0) return fail(system_error_text(errno));
  return fd;
}

// Entries can only be unlinked from a folder its owner may write to.
Status make_folder_writable(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno_failure(errno);
  if ((info.st_mode & S_IRWXU) == S_IRWXU) return {};
  if (::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) return errno_failure(errno);
  return {};
}

Result<std::vector<std::string>> list_folder(int fd) {
  const int listing_fd = ::dup(fd);
  if (listing_fd < 0) return fail(system_error_text(errno));
  DIR* folder = ::fdopendir(listing_fd);
  if (folder == nullptr) {
    const int code = errno;
    ::close(listing_fd);
    return fail(system_error_text(code));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(folder);
  if (code != 0) return fail(system_error_text(code));
  return names;
}

Status remove_folder_contents(int fd);

Status remove_entry(int parent_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Status{} : errno_failure(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) return errno_failure(errno);
    return {};
  }
  const Result<int> opened = open_folder(parent_fd, name.c_str());
  if (!opened) return fail(opened.error());
  const FileDescriptor folder(*opened);
  if (Status emptied = remove_folder_contents(folder.get()); !emptied) return emptied;
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return errno_failure(errno);
  }
  return {};
}

Status remove_folder_contents(int fd) {
  if (Status writable = make_folder_writable(fd); !writable) return writable;
  const auto names = list_folder(fd);
  if (!names) return fail(names.error());
  for (const std::string& name : *names) {
    if (Status removed = remove_entry(fd, name); !removed) return removed;
  }
  return {};
}

}  // namespace

Status remove_tree(const std::filesystem::path& target) {
  // Work on the components so that "x/", "x/." and "x//" all name x itself and
  // the last component is opened from its parent without following a link.
  const PathComponents components = posix_rules::split_path(target.native());
  if (components.names.empty() || components.names.back() == "..") {
    return errno_failure(EINVAL);
  }
  std::string parent_text = components.rooted ? "/" : "";
  for (std::size_t i = 0; i + 1 < components.names.size(); ++i) {
    parent_text += components.names[i] + "/";
  }
  if (parent_text.empty()) parent_text = ".";
  const FileDescriptor parent_folder(
      ::open(parent_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_folder.valid()) return errno_failure(errno);
  const std::string& name = components.names.back();
  struct stat info {};
  if (::fstatat(parent_folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno_failure(errno);
  }
  return remove_entry(parent_folder.get(), name);
}

}  // namespace corvelle::platform
