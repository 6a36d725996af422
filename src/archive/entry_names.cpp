/*
 * Rewrites archive entry names as relative paths and judges them by their text. Normalising comes
 * first, because the code that splits a name into components looks for '/' alone. The identity is
 * a key for comparing paths, while the escape and Windows checks only report and leave the name as
 * it was.
 */
#include "archive/entry_names.h"

#include <algorithm>

#include "archive/internal/name_identity.h"
#include "platform/ascii_text.h"

namespace corvelle::archive {

std::string normalise_name(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  const auto first = text.find_first_not_of('/');
  // An empty name, or one made of slashes alone, ends here as an empty string.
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
  // The longer size keeps the index top.size() in range, and the slash test demands a whole
  // component: with top "T", "Tools/x" stays whole.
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

namespace {

bool is_device_name(std::string_view stem) {
  const std::string lower = platform::ascii_lower_text(stem);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  // A bare "com" or "lpt" is an ordinary name; a digit must follow.
  if (lower.size() < 4) return false;
  const std::string_view prefix = std::string_view(lower).substr(0, 3);
  if (prefix != "com" && prefix != "lpt") return false;
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool windows_alters_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.back() == '.' || name.back() == ' ') return true;
  // The device is named by what stands before the first dot, trailing
  // spaces aside: "NUL.txt" and "nul .tar.gz" are the device too.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return is_device_name(stem);
}

std::string file_identity(std::string_view relative) {
  std::string identity;
  std::size_t start = 0;
  while (start <= relative.size()) {
    // Without a further slash, find gives npos, the largest value, so min picks the end of the
    // text.
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, end - start);
    // Skipping these makes "a//./b" and "a/b" yield the same identity; an empty path yields an
    // empty one.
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
  // The explicit length 4 keeps the NUL in the set; a view built from the bare literal would stop
  // before it.
  if (game_id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  return !platform_alters_name(game_id);
}

}  // namespace corvelle::archive
