#pragma once
// Pausing a running install from another command: cancel_install asks, the
// install notices at its next chunk, tick or back-off wait and ends with
// "Install paused", keeping its partial download for a later resume.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "release/release.h"

namespace corvelle::installer {

inline constexpr const char* kNoInstallRunning = "No install running";

// Makes one install of `game_id` pausable for as long as it lives.
class PausableInstall {
 public:
  explicit PausableInstall(std::string game_id);
  ~PausableInstall();
  PausableInstall(const PausableInstall&) = delete;
  PausableInstall& operator=(const PausableInstall&) = delete;

  release::PauseSignal& signal() { return *m_signal; }

 private:
  std::string m_game_id;
  std::shared_ptr<release::PauseSignal> m_signal;
};

// Whether an install of `game_id` runs in this process right now.
bool install_running(const std::string& game_id);

// Asks every running install of `game_id` in this process to pause;
// "No install running" when there is none.
Status pause_install(const std::string& game_id);

}  // namespace corvelle::installer
