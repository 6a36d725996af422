#pragma once
// Notifications that native work sends to the page while it runs (install
// progress, self-update download progress). The window shell delivers them to
// the page; the command-line front prints or drops them.
#include <nlohmann/json.hpp>
#include <string_view>

namespace corvelle {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // May be called from any thread.
  virtual void emit(std::string_view event_name, const nlohmann::json& payload) = 0;
};

class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
};

}  // namespace corvelle
