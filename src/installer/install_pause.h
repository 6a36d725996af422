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

namespace corvelle::installer {

inline constexpr const char* kInstallPaused = "Install paused";
inline constexpr const char* kNoInstallRunning = "No install running";

class PauseSignal {
 public:
  bool requested() const;
  void request();
  // Sleeps for `duration`, or less when a pause is asked for meanwhile;
  // true when it was.
  bool wait_for(std::chrono::milliseconds duration) const;
  // "Install paused" once asked, else nothing.
  Status check() const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_requested = false;
};

// Makes one install of `game_id` pausable for as long as it lives.
class PausableInstall {
 public:
  explicit PausableInstall(std::string game_id);
  ~PausableInstall();
  PausableInstall(const PausableInstall&) = delete;
  PausableInstall& operator=(const PausableInstall&) = delete;

  PauseSignal& signal() { return *m_signal; }

 private:
  std::string m_game_id;
  std::shared_ptr<PauseSignal> m_signal;
};

// Whether an install of `game_id` runs in this process right now.
bool install_running(const std::string& game_id);

// Asks every running install of `game_id` in this process to pause;
// "No install running" when there is none.
Status pause_install(const std::string& game_id);

}  // namespace corvelle::installer
