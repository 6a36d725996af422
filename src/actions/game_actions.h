#pragma once
// What the player does to an installed game: start it, delete it, show its
// resources folder.
#include <filesystem>
#include <string>

#include "common/result.h"
#include "installer/install_game.h"

namespace corvelle::actions {

Status launch_game(const std::string& game_id);
// The executable launch_game starts, or why it cannot: "Game not installed",
// "Executable not found: " + path, or the registry's error text.
Result<std::filesystem::path> launchable_executable(const std::string& game_id);
Status delete_game(const std::string& game_id);
// `may_change` is asked right before the folder goes (see ChangeGuard).
Status delete_game(const std::string& game_id, const installer::ChangeGuard& may_change);
Status open_game_resources(const std::string& game_id);

}  // namespace corvelle::actions
