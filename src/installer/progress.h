#pragma once
// "install-progress" events for the page's progress bar. Calls come from any
// thread; the page gets at most one every 100 ms, plus the last of each phase.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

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
};

class ProgressReporter {
 public:
  ProgressReporter(EventSink& events, std::string game_id);

  void report(Phase phase, const ProgressState& state, Urgency urgency);

 private:
  EventSink& m_events;
  std::string m_game_id;
  std::mutex m_mutex;
  std::optional<std::chrono::steady_clock::time_point> m_last_sent;
};

}  // namespace corvelle::installer
