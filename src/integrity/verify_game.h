#pragma once
// verify_game: checks an installed game's files against its file index and
// answers {"checked": N, "damaged": [...], "missing": [...]}, sending
// "verify-progress" events {gameId, filesDone, filesTotal, bytesDone,
// bytesTotal} on the way (at most one every 100 ms, and the last one).
#include <nlohmann/json.hpp>
#include <string>

#include "common/event_sink.h"
#include "common/result.h"
#include "release/release.h"

namespace corvelle::integrity {

using release::VerifyReport;

// Waits for an install or repair of the same game to end first; the game
// may be running, since nothing is written.
Result<nlohmann::ordered_json> verify_game(const std::string& game_id, EventSink& events);

nlohmann::ordered_json verify_report_json(const VerifyReport& report);

// verify_files with progress events for `game_id`.
VerifyReport verify_with_events(const std::filesystem::path& game_folder, const library::FileIndex& index,
                                const std::string& game_id, EventSink& events);

}  // namespace corvelle::integrity
