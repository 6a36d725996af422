#pragma once
// The game library on disk: the studio folder under the local application-data
// folder, the games root inside it, and the registry file installed.json beside
// the games root. Nothing is cached: every call looks the folders up afresh.
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.h"

namespace corvelle::library {

struct InstalledGame {
  std::string version;
  std::string exe_relative_path;  // forward slashes, relative to install_dir
  std::string install_dir;        // absolute path of the game folder, as text

  bool operator==(const InstalledGame&) const = default;
};

// Game identifier -> record. No order is promised to readers of the file or of
// get_installed_games; std::map only keeps our own output stable.
using Registry = std::map<std::string, InstalledGame>;

inline constexpr const char* kStudioFolderName = "CorvelleStudio";
inline constexpr const char* kGamesRootName = "Games";
inline constexpr const char* kRegistryFileName = "installed.json";
// Inside the games root: where installs keep their work, on the games' own
// file system so that the finished release moves into place by a rename. A
// dot-name, hidden from the player's file manager; never a game's folder.
inline constexpr const char* kInstallWorkFolderName = ".corvelle";

// Local application-data folder joined with CorvelleStudio. Touches nothing.
Result<std::filesystem::path> studio_folder();

// Studio folder joined with Games, created with every missing parent.
Result<std::filesystem::path> games_root();

// The same path, with nothing created: for looking, not for writing.
Result<std::filesystem::path> games_root_path();

// games_root() joined with the identifier (no check of the identifier here).
Result<std::filesystem::path> game_folder(const std::string& game_id);

// A path as the UTF-8 text that the registry and every answer carry. Bytes
// with no Unicode form (a data folder named in another encoding) are shown
// as U+FFFD: JSON text must be valid UTF-8.
std::string path_text(const std::filesystem::path& path);

// Reads installed.json. No file: an empty registry, nothing created.
Result<Registry> load_registry();

// Writes the whole registry: to a temporary file in the studio folder, flushed,
// then renamed over installed.json, so a crash never leaves a torn file.
Status save_registry(const Registry& registry);

// Load, change, save under one in-process lock, so overlapping commands never
// lose each other's changes. `change` may fail; then nothing is saved.
Status update_registry(const std::function<Status(Registry&)>& change);

// The registry in the wire form of get_installed_games:
// {"id":{"version":..,"exe_relative_path":..,"install_dir":..}, ...}
nlohmann::ordered_json registry_to_json(const Registry& registry);

// The exact bytes of installed.json for a registry (two-space indentation,
// no trailing newline, non-ASCII unescaped).
std::string format_registry_file(const Registry& registry);

// Parses the text of installed.json, with the reader's messages
// ("... at line L column C").
Result<Registry> parse_registry_file(std::string_view text);

}  // namespace corvelle::library
