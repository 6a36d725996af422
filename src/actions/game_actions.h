#pragma once
// What the player does to an installed game: start it, delete it, show its
// resources folder.
#include <string>

#include "common/result.h"

namespace corvelle::actions {

Status launch_game(const std::string& game_id);
Status delete_game(const std::string& game_id);
Status open_game_resources(const std::string& game_id);

}  // namespace corvelle::actions
