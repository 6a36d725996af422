#pragma once
// What every window backend does the same way, written once: the list of
// hosted windows, finding and maximising one by label, forgetting a window
// once its native window is gone (the event loop ends with the last one),
// the question before closing while a game installs, and delivering events
// to each window that shows the launcher's page. A backend derives from
// WindowShellCore<its window record> and supplies the toolkit's part only,
// through the *_impl hooks.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/install_activity.h"
#include "shell/internal/bridge_texts.h"
#include "shell/internal/close_question.h"
#include "shell/window_shell.h"

namespace corvelle::shell {

// What the core keeps of every window; a backend's record derives from it
// and adds its toolkit handles.
struct HostedWindow {
  std::string label;
  // False once the native window is gone. The record itself stays until the
  // shell ends, so a toolkit callback still holding it finds it closed
  // rather than freed.
  bool open = true;
  CloseQuestion close_question;
};

template <class Window>
class WindowShellCore : public WindowShell {
  static_assert(std::is_base_of_v<HostedWindow, Window>);

 public:
  bool has_window(std::string_view label) const final { return find(label) != nullptr; }

  Status maximize(std::string_view label) final {
    Window* window = find(label);
    if (window == nullptr) return fail(kNoSuchWindow);
    maximize_impl(*window);
    return {};
  }

  void post_to_event_loop(std::function<void()> task) final { post_impl(std::move(task)); }

  int run(std::function<void()> first_turn) final {
    m_running = true;
    run_loop_impl(std::move(first_turn));
    m_running = false;
    return m_exit_status;
  }

  void quit(int exit_status) final {
    post_impl([this, exit_status] { end_loop(exit_status); });
  }

  void emit(std::string_view event_name, const nlohmann::json& payload) final {
    post_impl([this, message = event_message_impl(event_name, payload)] {
      for (const auto& window : m_windows) {
        // Events are for the launcher's own page only, never a page from elsewhere.
        if (window->open && shows_local_page_impl(*window)) deliver_event_impl(*window, message);
      }
    });
  }

 protected:
  WindowShellCore() = default;

  // Takes a window the backend has just made into the list.
  Window& add_window(std::unique_ptr<Window> window) {
    m_windows.push_back(std::move(window));
    return *m_windows.back();
  }

  // The open window called `label`, or null.
  Window* find(std::string_view label) const {
    for (const auto& window : m_windows) {
      if (window->open && window->label == label) return window.get();
    }
    return nullptr;
  }

  // Every window made so far, closed ones included, in the order they were made.
  const std::vector<std::unique_ptr<Window>>& windows() const { return m_windows; }

  // The native window is gone: the backend lets go of its handles, and the
  // event loop ends with the last window.
  void forget_window(Window& window) {
    release_window_impl(window);
    window.open = false;
    const bool any_left =
        std::any_of(m_windows.begin(), m_windows.end(), [](const auto& other) { return other->open; });
    if (!any_left && m_running) end_loop_impl(0);
  }

  // Called when the player closes `window`. True when the close is held back
  // because the page has been asked instead (a game is installing).
  bool ask_page_before_closing(Window& window) {
    const InstallRunning install = commands::installs_running() ? InstallRunning::Yes : InstallRunning::No;
    if (!window.close_question.ask_page_instead(install)) return false;
    emit(kCloseRequestedEvent, nlohmann::json::object());
    return true;
  }

  // Ends the event loop, which then makes run() return `exit_status`.
  void end_loop(int exit_status) {
    m_exit_status = exit_status;
    if (m_running) end_loop_impl(exit_status);
  }

  // --- The toolkit's part. All on the event loop's thread, except where said.

  // Runs `task` on the event loop's thread; called from any thread.
  virtual void post_impl(std::function<void()> task) = 0;
  // Runs the toolkit's event loop, `first_turn` on its first turn, until
  // end_loop_impl ends it.
  virtual void run_loop_impl(std::function<void()> first_turn) = 0;
  virtual void end_loop_impl(int exit_status) = 0;
  virtual void maximize_impl(Window& window) = 0;
  // Drops the handles of a window whose native window is gone.
  virtual void release_window_impl(Window& window) = 0;
  // The event as the page's side of the bridge takes it in; called from any thread.
  virtual std::string event_message_impl(std::string_view event_name,
                                         const nlohmann::json& payload) const = 0;
  // Whether the window's web view shows the launcher's own page right now.
  virtual bool shows_local_page_impl(const Window& window) const = 0;
  virtual void deliver_event_impl(Window& window, const std::string& message) = 0;

 private:
  std::vector<std::unique_ptr<Window>> m_windows;
  bool m_running = false;
  int m_exit_status = 0;
};

}  // namespace corvelle::shell
