/*
 * Turns raw counts from the install's phases into throttled events with one overall fraction, a
 * speed and a time left. The setters store what later reports carry; report() updates the shared
 * figures under the mutex, then builds and emits the event after releasing it. Speed comes from a
 * short queue of download samples, and the fraction only ever rises.
 */
#include "release/release.h"

#include <algorithm>
#include <cmath>

namespace corvelle::release {

namespace {

constexpr auto kMinimumInterval = std::chrono::milliseconds(100);
constexpr auto kSpeedWindow = std::chrono::seconds(5);
// Less than this much history gives figures that jump about.
constexpr auto kShortestSpeedSpan = std::chrono::milliseconds(900);
// The download is most of an install's wait; checking and unpacking, which
// read the archive once more, share the rest.
constexpr double kDownloadShare = 0.7;
constexpr double kVerifyShare = 0.05;

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::Download:
      return "download";
    case Phase::Verify:
      return "verify";
    case Phase::Unpack:
      return "unpack";
  }
  return "";
}

// A total of 0, which also stands for an unknown download size, gives 0 instead of a division by
// zero; a count past its total gives 1.
double ratio(double done, double total) { return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0; }

template <typename Alongside>
double install_fraction(Phase phase, const ProgressState& state, const std::optional<Alongside>& alongside) {
  // Without unpacking alongside, a finished download stands at 0.7, verifying ends at 0.75 and
  // unpacking at 1. With it, the last 0.3 fills during the download: half received and a fifth
  // unpacked give 0.35 + 0.06 = 0.41.
  switch (phase) {
    case Phase::Download:
      return kDownloadShare * ratio(static_cast<double>(state.received_bytes),
                                    static_cast<double>(state.total_bytes.value_or(0))) +
             (alongside ? (1 - kDownloadShare) * ratio(static_cast<double>(alongside->bytes_done),
                                                       static_cast<double>(alongside->bytes_total))
                        : 0.0);
    case Phase::Verify:
      return kDownloadShare + kVerifyShare * ratio(static_cast<double>(state.entries_done),
                                                   static_cast<double>(state.entries_total));
    case Phase::Unpack:
      return kDownloadShare + kVerifyShare +
             (1 - kDownloadShare - kVerifyShare) *
                 ratio(static_cast<double>(state.entries_done), static_cast<double>(state.entries_total));
  }
  return 0;
}

}  // namespace

ProgressReporter::ProgressReporter(EventSink& events, std::string game_id)
    : m_events(events), m_game_id(std::move(game_id)) {}

void ProgressReporter::set_resumed_from(std::uint64_t bytes) {
  std::lock_guard lock(m_mutex);
  m_resumed_from = bytes;
}

void ProgressReporter::set_unpacked_alongside(std::size_t entries_done, std::size_t entries_total,
                                              std::uint64_t bytes_done, std::uint64_t bytes_total) {
  std::lock_guard lock(m_mutex);
  m_alongside = Alongside{entries_done, entries_total, bytes_done, bytes_total};
}

void ProgressReporter::add_speed_sample(Clock::time_point now, std::uint64_t received) {
  // A download that started again from its first byte starts a new average.
  if (!m_speed_samples.empty() && received < m_speed_samples.back().second) m_speed_samples.clear();
  m_speed_samples.emplace_back(now, received);
  // The last two samples stay however old they are, so a speed survives a long gap: samples at 0,
  // 1 and 7 s lose only the first and then span 6 s.
  while (m_speed_samples.size() > 2 && now - m_speed_samples.front().first > kSpeedWindow)
    m_speed_samples.pop_front();
}

std::optional<double> ProgressReporter::bytes_per_second() const {
  if (m_speed_samples.size() < 2) return std::nullopt;
  const auto& [first_time, first_bytes] = m_speed_samples.front();
  const auto& [last_time, last_bytes] = m_speed_samples.back();
  if (last_time - first_time < kShortestSpeedSpan) return std::nullopt;
  const double seconds = std::chrono::duration<double>(last_time - first_time).count();
  // The unsigned difference cannot wrap, because add_speed_sample clears the queue whenever the
  // count falls.
  return static_cast<double>(last_bytes - first_bytes) / seconds;
}

void ProgressReporter::report(Phase phase, ProgressState state, Urgency urgency) {
  const auto now = Clock::now();
  nlohmann::json speed = nullptr;
  nlohmann::json seconds_left = nullptr;
  double fraction = 0;
  std::uint64_t resumed_from = 0;
  {
    std::lock_guard lock(m_mutex);
    // Sampled before the throttle can return, so reports that send no event still feed the speed.
    if (phase == Phase::Download) add_speed_sample(now, state.received_bytes);
    // Urgency::Always skips this test but still sets m_last_sent, so it holds back throttled
    // reports for the next 100 ms.
    if (urgency == Urgency::Throttled && m_last_sent && now - *m_last_sent < kMinimumInterval) return;
    m_last_sent = now;
    if (phase == Phase::Download && m_alongside) {
      state.entries_done = m_alongside->entries_done;
      state.entries_total = m_alongside->entries_total;
    }
    // Keeps the bar from falling when a download restarts, or when Verify computes 0.7 after
    // unpacking alongside had already brought it higher.
    m_fraction = std::max(m_fraction, install_fraction(phase, state, m_alongside));
    fraction = m_fraction;
    resumed_from = m_resumed_from;
    if (phase == Phase::Download) {
      if (const auto rate = bytes_per_second()) {
        speed = static_cast<std::uint64_t>(std::llround(*rate));
        // The size check keeps the unsigned subtraction from wrapping when more arrived than was
        // declared. At 5,000,000 bytes per second, 12,000,000 bytes left take 2.4 s and are
        // reported as 3; at speed 0 the time stays null.
        if (state.total_bytes && *rate > 0 && *state.total_bytes >= state.received_bytes) {
          seconds_left = static_cast<std::uint64_t>(
              std::ceil(static_cast<double>(*state.total_bytes - state.received_bytes) / *rate));
        }
      }
    }
  }
  nlohmann::json payload = {
      {"gameId", m_game_id},
      {"phase", phase_name(phase)},
      {"receivedBytes", state.received_bytes},
      {"totalBytes", state.total_bytes ? nlohmann::json(*state.total_bytes) : nlohmann::json(nullptr)},
      {"entriesDone", state.entries_done},
      {"entriesTotal", state.entries_total},
      {"bytesPerSecond", speed},
      {"secondsLeft", seconds_left},
      {"resumedFrom", resumed_from},
      {"fraction", fraction},
  };
  // Both members are absent from the event unless a retry is awaited.
  if (state.retry_attempt > 0) {
    payload["retryAttempt"] = state.retry_attempt;
    payload["retryAttempts"] = state.retry_attempts;
  }
  // Emitted without the mutex, so a slow sink does not block other threads that report.
  m_events.emit(kInstallProgressEvent, payload);
}

}  // namespace corvelle::release
