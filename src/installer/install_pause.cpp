/*
 * Keeps a process-wide table of running installs, through which a pause asked on one thread
 * reaches the signal an install watches on another.
 */
#include "installer/install_pause.h"

#include <map>
#include <vector>

namespace corvelle::installer {

namespace {

std::mutex g_running_mutex;
// A multimap, since a second install of the same game registers here before it waits for the
// game's lock.
std::multimap<std::string, std::shared_ptr<release::PauseSignal>> g_running;

}  // namespace

PausableInstall::PausableInstall(std::string game_id)
    : m_game_id(std::move(game_id)), m_signal(std::make_shared<release::PauseSignal>()) {
  std::lock_guard lock(g_running_mutex);
  g_running.emplace(m_game_id, m_signal);
}

PausableInstall::~PausableInstall() {
  std::lock_guard lock(g_running_mutex);
  auto [first, last] = g_running.equal_range(m_game_id);
  for (auto it = first; it != last; ++it) {
    // Matched by signal, because erasing by key would also unregister another install of the same
    // game.
    if (it->second == m_signal) {
      g_running.erase(it);
      break;
    }
  }
}

bool install_running(const std::string& game_id) {
  std::lock_guard lock(g_running_mutex);
  return g_running.count(game_id) > 0;
}

Status pause_install(const std::string& game_id) {
  // These shared pointers keep a signal alive if its install ends before request() runs, which
  // happens outside the mutex.
  std::vector<std::shared_ptr<release::PauseSignal>> signals;
  {
    std::lock_guard lock(g_running_mutex);
    auto [first, last] = g_running.equal_range(game_id);
    for (auto it = first; it != last; ++it) signals.push_back(it->second);
  }
  if (signals.empty()) return fail(kNoInstallRunning);
  for (const auto& signal : signals) signal->request();
  return {};
}

}  // namespace corvelle::installer
