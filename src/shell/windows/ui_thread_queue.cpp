#include "shell/windows/ui_thread_queue.h"

#include "platform/system_error.h"

namespace corvelle::shell {
namespace {

constexpr const wchar_t* kReceiverClass = L"CorvelleLauncher.UiThreadQueue";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

Result<std::shared_ptr<UiThreadQueue>> UiThreadQueue::create() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &UiThreadQueue::receive;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kReceiverClass;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("registering the UI thread's message window failed: " + platform::last_system_error_text());
  }
  HWND receiver = CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (receiver == nullptr) {
    return fail("creating the UI thread's message window failed: " + platform::last_system_error_text());
  }
  std::shared_ptr<UiThreadQueue> queue(new UiThreadQueue(receiver));
  SetWindowLongPtrW(receiver, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
  return queue;
}

UiThreadQueue::~UiThreadQueue() {
  // The last owner may be a worker thread, where the window cannot be
  // destroyed; close() on the UI thread has done that already.
}

void UiThreadQueue::post(std::function<void()> task) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_closed) return;
  const bool was_empty = m_tasks.empty();
  m_tasks.push_back(std::move(task));
  // One message per batch: the receiver runs everything queued by then.
  if (was_empty) PostMessageW(m_receiver, kRunQueued, 0, 0);
}

void UiThreadQueue::close() {
  HWND receiver = nullptr;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) return;
    m_closed = true;
    dropped.swap(m_tasks);
    receiver = m_receiver;
  }
  SetWindowLongPtrW(receiver, GWLP_USERDATA, 0);
  DestroyWindow(receiver);
}

void UiThreadQueue::run_queued() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    batch.swap(m_tasks);
  }
  for (auto& task : batch) {
    // A task may close the queue (the last window went); the rest are dropped.
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_closed) return;
    }
    task();
  }
}

LRESULT CALLBACK UiThreadQueue::receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunQueued) {
    auto* queue = reinterpret_cast<UiThreadQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (queue != nullptr) queue->run_queued();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvelle::shell
