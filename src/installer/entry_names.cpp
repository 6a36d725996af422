/*
 * Works on names as text alone, without touching the disk. Names are expected to pass through
 * normalise_name first, since the later steps split at '/' only.
 */
#include "installer/entry_names.h"

#include <algorithm>

#include "installer/name_identity.h"

namespace corvelle::installer {

// "\a//b/" becomes "a//b"; a name made only of slashes becomes empty.
std::string normalise_name(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  const auto first = text.find_first_not_of('/');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of('/');
  return text.substr(first, last - first + 1);
}

std::string_view first_component(std::string_view normalised) {
  return normalised.substr(0, normalised.find('/'));
}

std::string strip_top_folder(std::string_view normalised, const std::optional<std::string>& top_folder) {
  if (!top_folder) return std::string(normalised);
  const std::string& top = *top_folder;
  if (normalised == top) return {};
  // The slash test keeps a longer name apart: with top folder "Game", "Game/x" becomes "x" but
  // "Game2/x" stays.
  if (normalised.size() > top.size() && normalised.starts_with(top) && normalised[top.size()] == '/') {
    return std::string(normalised.substr(top.size() + 1));
  }
  return std::string(normalised);
}

bool escapes_game_folder(std::string_view relative) {
  if (relative.starts_with('/')) return true;
  if (relative.find(':') != std::string_view::npos) return true;
  if (relative.find('\0') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    // Whole components are compared, so "a/../b" is caught while "a..b" passes.
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Each counted component is written after a slash, so "a//./b" and "a/b" get one identity, and a
// name with no counted component gets an empty one.
std::string file_identity(std::string_view relative) {
  std::string identity;
  std::size_t start = 0;
  while (start <= relative.size()) {
    // The minimum turns "no slash found" into the end of the text.
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, end - start);
    if (!component.empty() && component != ".") {
      identity += '/';
      identity += component_identity(component);
    }
    start = end + 1;
  }
  return identity;
}

bool is_plain_folder_name(std::string_view game_id) {
  if (game_id.empty() || game_id == "." || game_id == "..") return false;
  // The explicit length 4 keeps the NUL in the searched set; a plain literal would end before it.
  return game_id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace corvelle::installer
