#pragma once
// Events kept in order, safe to fill from any thread, for tests of native
// work that reports to the page.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/event_sink.h"

namespace corvelle::testing {

class RecordingSink final : public EventSink {
 public:
  using Event = std::pair<std::string, nlohmann::json>;

  void emit(std::string_view name, const nlohmann::json& payload) override;
  std::vector<nlohmann::json> payloads(std::string_view name) const;
  // Every event so far, once there are `count` of them (or after 20 s).
  std::vector<Event> wait_for(std::size_t count) const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  std::vector<Event> m_events;
};

}  // namespace corvelle::testing
