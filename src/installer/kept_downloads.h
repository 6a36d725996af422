#pragma once
// The partial downloads that paused or interrupted installs kept for a later
// resume, so that the page can say what a new install would not fetch again,
// and the player's way to give one up.
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.h"

namespace corvelle::installer {

inline constexpr const char* kInstallInProgress = "Install in progress: pause or cancel it first";

// get_kept_downloads: {"<gameId>": {"bytes": N, "total": M or null}} for every
// game whose kept download a resume could use; a download being written by
// an install of this process is not kept yet and is left out.
Result<nlohmann::ordered_json> kept_downloads();

// discard_download: removes the kept download of `game_id` and its record;
// nothing kept is no failure. Refused while an install of the game runs in
// this process; one of another process is waited for.
Status discard_download(const std::string& game_id);

}  // namespace corvelle::installer
