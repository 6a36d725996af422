/*
 * Appends each event under a mutex and wakes waiting tests; readers get copies, so other threads
 * may go on emitting meanwhile.
 */
#include "support/recording_sink.h"

#include <chrono>

namespace corvelle::testing {

void RecordingSink::emit(std::string_view name, const nlohmann::json& payload) {
  {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(std::string(name), payload);
  }
  m_arrived.notify_all();
}

std::vector<nlohmann::json> RecordingSink::payloads(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  std::vector<nlohmann::json> found;
  for (const auto& [event, payload] : m_events) {
    if (event == name) found.push_back(payload);
  }
  return found;
}

// After a timeout the result can hold fewer than `count` events, so a caller must check its size
// before indexing.
std::vector<RecordingSink::Event> RecordingSink::wait_for(std::size_t count) const {
  std::unique_lock lock(m_mutex);
  m_arrived.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() >= count; });
  return m_events;
}

}  // namespace corvelle::testing
