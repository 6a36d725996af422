#pragma once
// How long the player has played each game and when a game last ended, kept
// in the studio folder beside (not inside) the registry, so that deleting a
// game keeps its playtime for a later install.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.h"

namespace corvelle::actions {

inline constexpr const char* kPlayStatsFileName = "playtime.json";

// {"<gameId>": {"seconds": N, "lastPlayed": "<RFC 3339 time>"}}; {} before
// any game was played.
Result<nlohmann::ordered_json> load_play_stats();

// Adds a finished session to the game's total, replacing the file atomically.
Status record_play(const std::string& game_id, std::int64_t seconds,
                   std::chrono::system_clock::time_point ended_at);

// "2026-12-16T12:05:09Z": UTC, whole seconds.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace corvelle::actions
