#pragma once
// Windows holds a file briefly where POSIX never does: a virus scanner or
// indexer looking at a new file, a reader's handle while another thread
// replaces it, a file still pending deletion. Such failures are retried for
// about two seconds in all: longer than a scanner's look, short enough that a
// real permission fault is reported promptly.
#include <windows.h>

#include <chrono>
#include <thread>

namespace corvelle::platform {

inline constexpr std::chrono::milliseconds kBusyPauses[] = {
    std::chrono::milliseconds(10),  std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
    std::chrono::milliseconds(80),  std::chrono::milliseconds(160), std::chrono::milliseconds(320),
    std::chrono::milliseconds(500), std::chrono::milliseconds(800)};

inline bool is_busy_error(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
}

// Runs `attempt` (a call that reports failure through GetLastError) until it
// succeeds, fails for another reason, or the pauses are used up. The last
// error is left as the final attempt set it.
template <class Attempt>
bool retry_while_busy(Attempt attempt) {
  for (const auto pause : kBusyPauses) {
    if (attempt()) return true;
    if (!is_busy_error(GetLastError())) return false;
    std::this_thread::sleep_for(pause);
  }
  return attempt();
}

}  // namespace corvelle::platform
