/*
 * Tells whether a slash-separated relative name leads from a root folder to an existing file with
 * no reparse point (a symbolic link or junction, say) on the way, by reading the attributes of the
 * root and then of each component in turn.
 */
#include "platform/file_inside.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "platform/windows/long_path.h"

namespace corvelle::platform {
namespace fs = std::filesystem;

// Windows starts any file whose name says it is a program.
Status ensure_executable_inside(const fs::path&, std::string_view) { return {}; }

bool is_plain_file_inside(const fs::path& root, std::string_view relative) {
  std::vector<std::string_view> components;
  // An empty last piece still counts as a step, so "a//b/./c" gives a, b, c, and "" ends with no
  // components.
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;
    if (component == "..") return false;
    if (!component.empty() && component != ".") components.push_back(component);
  }
  if (components.empty()) return false;
  const auto plain = [](DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  };
  fs::path path = root;
  DWORD attributes = GetFileAttributesW(long_form(path).c_str());
  for (const std::string_view component : components) {
    // These attributes belong to the folder above the component, so the root itself must also be a
    // real folder.
    if (!plain(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    path /= path_from_utf8(component);
    attributes = GetFileAttributesW(long_form(path).c_str());
  }
  return plain(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace corvelle::platform
