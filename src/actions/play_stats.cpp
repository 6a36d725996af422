/*
 * Keeps each game's total playtime and last end time in one JSON file. A finished session is added
 * by reading the whole file, changing that game's entry and writing everything back; loading
 * returns the same parsed object. Both take the file mutex before calling the reader, which does
 * no locking of its own.
 */
#include "actions/play_stats.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "library/store.h"
#include "platform/file_io.h"

namespace corvelle::actions {
namespace {

constexpr const char* kSecondsKey = "seconds";
constexpr const char* kLastPlayedKey = "lastPlayed";

// Sessions of different games may end at the same moment.
std::mutex g_file_mutex;

Result<std::filesystem::path> play_stats_path() {
  const auto studio = TRY(library::studio_folder());
  return studio / kPlayStatsFileName;
}

Result<nlohmann::ordered_json> read_play_stats(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return nlohmann::ordered_json::object();
  const std::string bytes = TRY(platform::read_file_bytes(path));
  try {
    nlohmann::ordered_json stats = nlohmann::ordered_json::parse(bytes);
    // Text such as [] parses without error, but indexing an array by game id in record_play would
    // throw.
    if (!stats.is_object()) return fail(std::string(kPlayStatsFileName) + ": not a JSON object");
    return stats;
  } catch (const nlohmann::json::exception& parse_error) {
    return fail(parse_error.what());
  }
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps times before 1970 on their own day with a non-negative
  // remainder; 12:05:09.8 prints as 12:05:09.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(time - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

Result<nlohmann::ordered_json> load_play_stats() {
  std::lock_guard lock(g_file_mutex);
  return read_play_stats(TRY(play_stats_path()));
}

// A file that cannot be read is left as it is rather than replaced by this
// one session: the totals in it are worth more.
Status record_play(const std::string& game_id, std::int64_t seconds,
                   std::chrono::system_clock::time_point ended_at) {
  // Held from read to write: two sessions ending together could otherwise start from the same
  // totals, and the later write would drop the other's time.
  std::lock_guard lock(g_file_mutex);
  const auto path = TRY(play_stats_path());
  auto stats = TRY(read_play_stats(path));
  auto& game = stats[game_id];
  if (!game.is_object()) game = nlohmann::ordered_json::object();
  const auto previous = game.find(kSecondsKey);
  // A missing or non-integer total counts as 0; with 120 stored, a 45-second session gives 165.
  const std::int64_t before =
      previous != game.end() && previous->is_number_integer() ? previous->get<std::int64_t>() : 0;
  game[kSecondsKey] = before + seconds;
  game[kLastPlayedKey] = rfc3339_utc(ended_at);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  return platform::replace_file_durably(path, stats.dump(2) + "\n");
}

}  // namespace corvelle::actions
