// Windows path rules as portable code: built and tested on every platform.
#include "platform/path_compare.h"

namespace corvelle::platform::windows_rules {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive(std::string_view text) {
  if (text.size() != 2 || text[1] != ':') return false;
  const char letter = text[0];
  return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

// Call this only after is_drive has accepted the text, because the first character is read without
// a check for emptiness.
std::string lower_drive(std::string_view drive) {
  std::string text(drive);
  if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Takes the next component of `rest` (skipping leading separators) off its front.
std::string_view take_component(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_separator(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_separator(rest[end])) ++end;
  const std::string_view component = rest.substr(start, end - start);
  // The separator after the component stays in `rest` for the next call to skip. If only
  // separators are left, the result is empty and `rest` becomes empty too, so a loop over it ends.
  rest.remove_prefix(end);
  return component;
}

}  // namespace

// Works on the text alone, without asking the file system: ".." stays in the names unresolved.
// `C:/a/./b\` gives prefix `c:`, rooted, names a and b.
PathComponents split_path(std::string_view path) {
  PathComponents components;
  std::string_view rest = path;
  if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    // \\server\share, \\?\C: and \\.\device: the share is part of the root.
    rest.remove_prefix(2);
    const std::string_view server = take_component(rest);
    const std::string_view share = take_component(rest);
    // Only after `?` or `.` can the second component be a drive, so `\\?\C:\a` gets the prefix
    // `\\?\c:` while an ordinary share name keeps its case.
    const bool device = server == "?" || server == ".";
    components.prefix = "\\\\" + std::string(server) + "\\" +
                        (device && is_drive(share) ? lower_drive(share) : std::string(share));
    components.rooted = true;
  } else if (rest.size() >= 2 && is_drive(rest.substr(0, 2))) {
    components.prefix = lower_drive(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  // `C:\a` is rooted, but `C:a` is relative to the current folder of that drive, so the two must
  // split differently.
  if (!rest.empty() && is_separator(rest.front())) components.rooted = true;
  while (!rest.empty()) {
    const std::string_view name = take_component(rest);
    // A trailing separator yields an empty last component, which is dropped here along with ".".
    if (!name.empty() && name != ".") components.names.emplace_back(name);
  }
  return components;
}

bool same_path(std::string_view a, std::string_view b) { return split_path(a) == split_path(b); }

bool directly_inside(std::string_view path, std::string_view folder) {
  return platform::directly_inside(split_path(path), split_path(folder));
}

}  // namespace corvelle::platform::windows_rules
