/*
 * A one-way flag under a mutex: request() sets it and wakes sleepers, and nothing here clears it
 * again.
 */
#include "release/release.h"

namespace corvelle::release {

bool PauseSignal::requested() const {
  std::lock_guard lock(m_mutex);
  return m_requested;
}

void PauseSignal::request() {
  {
    std::lock_guard lock(m_mutex);
    m_requested = true;
  }
  m_changed.notify_all();
}

bool PauseSignal::wait_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(m_mutex);
  // The predicate ends the wait at once when the pause came first.
  return m_changed.wait_for(lock, duration, [this] { return m_requested; });
}

Status PauseSignal::check() const {
  if (requested()) return fail(kInstallPaused);
  return {};
}

}  // namespace corvelle::release
