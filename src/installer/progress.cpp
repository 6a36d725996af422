/*
 * Turns install progress into JSON events for the sink, dropping throttled reports that come too
 * soon after the last one sent. Reporting threads share the time of that event, guarded by the
 * mutex.
 */
#include "installer/progress.h"

namespace corvelle::installer {

namespace {

constexpr auto kMinimumInterval = std::chrono::milliseconds(100);

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::Download: return "download";
    case Phase::Verify: return "verify";
    case Phase::Unpack: return "unpack";
  }
  return "";
}

}  // namespace

ProgressReporter::ProgressReporter(EventSink& events, std::string game_id)
    : m_events(events), m_game_id(std::move(game_id)) {}

void ProgressReporter::report(Phase phase, const ProgressState& state, Urgency urgency) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(m_mutex);
    // An Always report passes and restarts the interval: after one at 0 ms, a throttled report at
    // 60 ms is dropped, one at 100 ms goes out.
    if (urgency == Urgency::Throttled && m_last_sent && now - *m_last_sent < kMinimumInterval) return;
    m_last_sent = now;
  }
  nlohmann::json payload = {
      {"gameId", m_game_id},
      {"phase", phase_name(phase)},
      {"receivedBytes", state.received_bytes},
      {"totalBytes", state.total_bytes ? nlohmann::json(*state.total_bytes) : nlohmann::json(nullptr)},
      {"entriesDone", state.entries_done},
      {"entriesTotal", state.entries_total},
  };
  // Emitting happens outside the lock, so a slow sink does not block other reporters.
  m_events.emit(kInstallProgressEvent, payload);
}

}  // namespace corvelle::installer
