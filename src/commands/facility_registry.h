#pragma once
// Facility commands: operations the window shell's facilities offer the page
// besides the launcher commands of command_table.h (link opener, process
// restarter, self-updater). A facility command's full name is "<facility>:<command>",
// e.g. "opener:open_url", "process:restart", "updater:check"; launcher
// commands never contain ':'. The permission check decides whether a call may
// reach a handler at all; this table only says who answers it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"

namespace corvelle::commands {

// Runs on the event-loop thread; long work must move to a worker thread and
// answer from there. `reply` must be called exactly once.
using FacilityHandler = std::function<void(const nlohmann::json& args, Reply reply)>;

class FacilityRegistry {
 public:
  void add(std::string full_name, FacilityHandler handler) {
    m_handlers[std::move(full_name)] = std::move(handler);
  }
  const FacilityHandler* find(std::string_view full_name) const {
    auto it = m_handlers.find(std::string(full_name));
    return it == m_handlers.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, FacilityHandler> m_handlers;
};

inline std::string facility_full_name(std::string_view facility, std::string_view command) {
  return std::string(facility) + ":" + std::string(command);
}

}  // namespace corvelle::commands
