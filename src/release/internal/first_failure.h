#pragma once
// The failure an unpacking reports when several threads fail: the first in
// central-directory order, as a single thread going through the entries in
// that order would have met it.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"

namespace corvelle::release {

class FirstFailure {
 public:
  void record(std::size_t entry, std::string text) {
    std::lock_guard lock(m_mutex);
    if (!m_text || entry < m_entry) {
      m_entry = entry;
      m_text = std::move(text);
    }
    m_failed.store(true, std::memory_order_relaxed);
  }
  bool failed() const { return m_failed.load(std::memory_order_relaxed); }
  Status status() const {
    if (m_text) return fail(*m_text);
    return {};
  }

 private:
  std::mutex m_mutex;
  std::atomic<bool> m_failed{false};
  std::size_t m_entry = 0;
  std::optional<std::string> m_text;
};

}  // namespace corvelle::release
