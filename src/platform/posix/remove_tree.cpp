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
  ~FileDescriptor() { reset(-1); }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  void reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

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
Status make_folder_writable(int fd, const struct stat& info) {
  if ((info.st_mode & S_IRWXU) == S_IRWXU) return {};
  if (::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) return errno_failure(errno);
  return {};
}

struct FolderEntry {
  std::string name;
  bool is_folder;  // not a link to one: links are unlinked like files
};

// The kind comes from the listing when the file system reports it, which
// spares a stat per file; only an unknown kind is asked for.
Result<std::vector<FolderEntry>> list_folder(int fd) {
  const int listing_fd = ::dup(fd);
  if (listing_fd < 0) return fail(system_error_text(errno));
  DIR* folder = ::fdopendir(listing_fd);
  if (folder == nullptr) {
    const int code = errno;
    ::close(listing_fd);
    return fail(system_error_text(code));
  }
  std::vector<FolderEntry> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        is_folder = S_ISDIR(info.st_mode);
      }
    }
    entries.push_back({std::string(name), is_folder});
    errno = 0;
  }
  const int code = errno;
  ::closedir(folder);
  if (code != 0) return fail(system_error_text(code));
  return entries;
}

// Finds the folder `child` was opened from again through its "..", and makes
// sure it is the same folder: one moved away meanwhile is not walked on.
Status reopen_parent(FileDescriptor& folder, int child_fd, const struct stat& expected) {
  folder.reset(::openat(child_fd, "..", kOpenFolderFlags));
  if (!folder.valid()) return errno_failure(errno);
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return errno_failure(errno);
  if (info.st_dev != expected.st_dev || info.st_ino != expected.st_ino) {
    return errno_failure(ESTALE);
  }
  return {};
}

// Empties the folder open on `folder`. Only the current folder's descriptor
// stays open on the way down (the parent's is found again through ".." on the
// way up), so no depth of nesting runs out of descriptors.
Status empty_folder(FileDescriptor& folder) {
  struct stat own {};
  if (::fstat(folder.get(), &own) != 0) return errno_failure(errno);
  if (Status writable = make_folder_writable(folder.get(), own); !writable) return writable;
  const auto entries = TRY(list_folder(folder.get()));
  for (const auto& [name, is_folder] : entries) {
    // An entry that changed kind since the listing makes unlinkat or the
    // O_NOFOLLOW open fail; it is never followed.
    if (!is_folder) {
      if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        return errno_failure(errno);
      }
      continue;
    }
    const int opened = TRY(open_folder(folder.get(), name.c_str()));
    FileDescriptor child(opened);
    folder.reset(-1);
    if (Status emptied = empty_folder(child); !emptied) return emptied;
    if (Status back = reopen_parent(folder, child.get(), own); !back) return back;
    if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return errno_failure(errno);
    }
  }
  return {};
}

Status remove_entry(int parent_fd, const std::string& name, const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0) return errno_failure(errno);
    return {};
  }
  const int opened = TRY(open_folder(parent_fd, name.c_str()));
  FileDescriptor folder(opened);
  if (Status emptied = empty_folder(folder); !emptied) return emptied;
  folder.reset(-1);
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) return errno_failure(errno);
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
  const FileDescriptor parent_folder(::open(parent_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_folder.valid()) return errno_failure(errno);
  const std::string& name = components.names.back();
  struct stat info {};
  if (::fstatat(parent_folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno_failure(errno);
  }
  return remove_entry(parent_folder.get(), name, info);
}

Status remove_tree_if_present(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) return {};
  return remove_tree(target);
}

}  // namespace corvelle::platform
