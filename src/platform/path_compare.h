#pragma once
// Paths compared as sequences of components, never by asking the file system:
// no link is followed and nothing is made canonical. Repeated separators, a
// trailing separator and `.` do not count; `..` is an ordinary component.
//
// Both rule sets are plain code and build everywhere, so each is tested on
// every platform; `native_rules` names the one this platform uses.
#include <string>
#include <string_view>
#include <vector>

namespace corvelle::platform {

struct PathComponents {
  std::string prefix;   // Windows drive ("c:") or UNC share; empty on POSIX
  bool rooted = false;  // starts at a root directory
  std::vector<std::string> names;

  bool operator==(const PathComponents&) const = default;
};

// `path` is `folder` followed by exactly one more ordinary name (not `..`).
inline bool directly_inside(const PathComponents& path, const PathComponents& folder) {
  if (path.prefix != folder.prefix || path.rooted != folder.rooted) return false;
  if (path.names.size() != folder.names.size() + 1) return false;
  if (path.names.back() == "..") return false;
  for (std::size_t i = 0; i < folder.names.size(); ++i) {
    if (path.names[i] != folder.names[i]) return false;
  }
  return true;
}

namespace posix_rules {
// `/` separates; every component is compared exactly.
PathComponents split_path(std::string_view path);
bool same_path(std::string_view a, std::string_view b);
bool directly_inside(std::string_view path, std::string_view folder);
}  // namespace posix_rules

namespace windows_rules {
// `\` and `/` both separate; the drive letter ignores letter case, every other
// component is compared exactly.
PathComponents split_path(std::string_view path);
bool same_path(std::string_view a, std::string_view b);
bool directly_inside(std::string_view path, std::string_view folder);
}  // namespace windows_rules

#ifdef _WIN32
namespace native_rules = windows_rules;
#else
namespace native_rules = posix_rules;
#endif

}  // namespace corvelle::platform
