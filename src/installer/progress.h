#pragma once
// "install-progress" events for the page's progress bar. Calls come from any
// thread; the page gets at most one every 100 ms, plus the last of each phase.
// Besides the phase's own counts each event carries what one bar for the
// whole install needs: the share of the install done (never less than in an
// earlier event, even when a download starts again), the speed and the time
// left, both averaged over the last few seconds of the download.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/event_sink.h"

namespace corvelle::installer {

inline constexpr const char* kInstallProgressEvent = "install-progress";

enum class Phase { Download, Verify, Unpack };
enum class Urgency { Throttled, Always };

struct ProgressState {
  std::uint64_t received_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  std::size_t entries_done = 0;
  std::size_t entries_total = 0;
  // While a dropped download waits for its next try: that try's number and
  // how many there are in all (0 when no try is awaited).
  std::size_t retry_attempt = 0;
  std::size_t retry_attempts = 0;
};

class ProgressReporter {
 public:
  ProgressReporter(EventSink& events, std::string game_id);

  // Bytes of the archive already on disk when this install began.
  void set_resumed_from(std::uint64_t bytes);
  // Entries unpacked while the download still runs: the download's events
  // carry their counts, and the bar weighs download and unpacking by bytes.
  void set_unpacked_alongside(std::size_t entries_done, std::size_t entries_total, std::uint64_t bytes_done,
                              std::uint64_t bytes_total);
  void report(Phase phase, ProgressState state, Urgency urgency);

 private:
  using Clock = std::chrono::steady_clock;
  void add_speed_sample(Clock::time_point now, std::uint64_t received);
  std::optional<double> bytes_per_second() const;

  EventSink& m_events;
  std::string m_game_id;
  std::mutex m_mutex;
  std::optional<Clock::time_point> m_last_sent;
  std::uint64_t m_resumed_from = 0;
  struct Alongside {
    std::size_t entries_done = 0;
    std::size_t entries_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
  };
  std::optional<Alongside> m_alongside;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> m_speed_samples;
  double m_fraction = 0;
};

}  // namespace corvelle::installer
