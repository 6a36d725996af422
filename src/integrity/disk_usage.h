#pragma once
// get_disk_usage: how much room an installed game takes, for the page to
// show: {"bytes": N}, the sizes of the regular files below its folder (the
// player's own files included; links counted as links, never followed).
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.h"

namespace corvelle::integrity {

Result<nlohmann::ordered_json> disk_usage(const std::string& game_id);

}  // namespace corvelle::integrity
