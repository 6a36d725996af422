/*
 * Tasks pass through one mutex-guarded queue: post appends, and threads looping in run take from
 * the front. Tasks start in posting order, but with several threads they may finish in another.
 * Destruction blocks until the queue is drained.
 */
#include "commands/worker_pool.h"

namespace corvelle::commands {

WorkerPool::WorkerPool(std::size_t threads) {
  // With no threads, posted tasks would never run.
  if (threads == 0) threads = 1;
  m_threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (auto& thread : m_threads) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
      // Queued work still runs when stopping: each task owes its caller a reply.
      if (m_tasks.empty()) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Runs unlocked, so other threads can post and take tasks meanwhile.
    task();
  }
}

}  // namespace corvelle::commands
