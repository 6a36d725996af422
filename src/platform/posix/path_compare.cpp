/*
 * Splits POSIX paths at "/" and compares the results as text, without asking the file system.
 */
#include "platform/path_compare.h"

namespace corvelle::platform::posix_rules {

PathComponents split_path(std::string_view path) {
  PathComponents components;
  components.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  // "/a//b/." gives the names a and b, while ".." stays a name. The last piece sets start to size
  // + 1, which ends the loop, even for an empty path.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") components.names.emplace_back(name);
    start = end + 1;
  }
  return components;
}

bool same_path(std::string_view a, std::string_view b) { return split_path(a) == split_path(b); }

bool directly_inside(std::string_view path, std::string_view folder) {
  return platform::directly_inside(split_path(path), split_path(folder));
}

}  // namespace corvelle::platform::posix_rules
