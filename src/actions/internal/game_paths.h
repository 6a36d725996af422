#pragma once
#include <filesystem>
#include <string>

#include "library/store.h"
#include "platform/utf8_path.h"

namespace corvelle::actions {

// A path as the UTF-8 text that error answers and path comparison use.
inline std::string path_text(const std::filesystem::path& path) { return library::path_text(path); }

// Only whether something is there counts, whatever it is; a link is followed,
// as starting or opening it would.
inline bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(path, error));
}

// The folder a registry entry names. install_dir is text, and where the data
// folder's path has bytes with no Unicode form the installer stored U+FFFD in
// their place: the game's own folder, whose text that is, is the real one.
// Any other text is taken as it is.
inline std::filesystem::path installed_folder(const std::string& game_id,
                                              const library::InstalledGame& game) {
  if (const auto root = library::games_root_path()) {
    const std::filesystem::path expected = *root / platform::path_from_utf8(game_id);
    if (path_text(expected) == game.install_dir) return expected;
  }
  return platform::path_from_utf8(game.install_dir);
}

}  // namespace corvelle::actions
