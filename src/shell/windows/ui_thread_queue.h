#pragma once
// Brings work to the UI thread from any thread: a queue under a lock and a
// message to a hidden message-only window that empties it. Shared by the
// shell and every answer still in flight, so an answer that comes after the
// shell has gone finds the queue closed rather than a destroyed object.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/result.h"

namespace corvelle::shell {

class UiThreadQueue {
 public:
  // Made on the UI thread, whose messages will run the queued work.
  static Result<std::shared_ptr<UiThreadQueue>> create();
  ~UiThreadQueue();

  // Queues `task` for the UI thread; dropped once the queue is closed.
  void post(std::function<void()> task);
  // Ends the queue: queued and later tasks are dropped. UI thread only.
  void close();

  UiThreadQueue(const UiThreadQueue&) = delete;
  UiThreadQueue& operator=(const UiThreadQueue&) = delete;

 private:
  explicit UiThreadQueue(HWND receiver) : m_receiver(receiver) {}
  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_queued();

  std::mutex m_lock;
  std::deque<std::function<void()>> m_tasks;
  bool m_closed = false;
  HWND m_receiver;
};

}  // namespace corvelle::shell
