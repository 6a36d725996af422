/*
 * Checks one game's files against its saved index and answers with the counts as JSON. verify_game
 * first asks whether an index exists, then hands a lambda to installer::settle_then; the lambda
 * reads the index again, builds the game's folder path and runs verify_with_events. That wraps
 * release::verify_files with a callback that thins the progress counts out into events. The lambda
 * can answer just a Status, so the report leaves it through a captured variable.
 */
#include "integrity/verify_game.h"

#include <chrono>

#include "installer/install_game.h"
#include "integrity/internal/integrity_texts.h"
#include "library/file_index.h"
#include "library/store.h"
#include "platform/utf8_path.h"

namespace corvelle::integrity {

namespace {

constexpr auto kMinimumInterval = std::chrono::milliseconds(100);

}  // namespace

nlohmann::ordered_json verify_report_json(const VerifyReport& report) {
  return {{"checked", report.checked}, {"damaged", report.damaged}, {"missing", report.missing}};
}

VerifyReport verify_with_events(const std::filesystem::path& game_folder, const library::FileIndex& index,
                                const std::string& game_id, EventSink& events) {
  using Clock = std::chrono::steady_clock;
  // Empty until something is sent, so the first call gets through without waiting.
  std::optional<Clock::time_point> last_sent;
  return release::verify_files(game_folder, index, [&](const release::VerifyCounts& counts) {
    const auto now = Clock::now();
    const bool last = counts.files_done == counts.files_total && counts.bytes_done == counts.bytes_total;
    // The finished state skips the wait, so a listener sees the end. With an event sent at 0 ms,
    // counts at 60 ms are dropped and those at 120 ms are sent.
    if (!last && last_sent && now - *last_sent < kMinimumInterval) return;
    last_sent = now;
    events.emit(kVerifyProgressEvent, {{"gameId", game_id},
                                       {"filesDone", counts.files_done},
                                       {"filesTotal", counts.files_total},
                                       {"bytesDone", counts.bytes_done},
                                       {"bytesTotal", counts.bytes_total}});
  });
}

Result<nlohmann::ordered_json> verify_game(const std::string& game_id, EventSink& events) {
  // Refuses a game without an index before any waiting for an install or repair.
  if (!TRY(library::load_file_index(game_id))) return fail(kNoFileIndex);
  // Starts as a failure and is overwritten on success; it is read once settled is known to be
  // good.
  Result<nlohmann::ordered_json> answer = fail(kNoFileIndex);
  // Not TRY: the lambda's own TRYs would shadow its result variable.
  const Status settled = installer::settle_then(game_id, [&]() -> Status {
    // Read again under the lock: an install that ended meanwhile wrote a new one.
    const auto index = TRY(library::load_file_index(game_id));
    if (!index) return fail(kNoFileIndex);
    const auto root = TRY(library::games_root_path());
    answer = verify_report_json(
        verify_with_events(root / platform::path_from_utf8(game_id), *index, game_id, events));
    return {};
  });
  if (!settled) return fail(settled.error());
  return answer;
}

}  // namespace corvelle::integrity
