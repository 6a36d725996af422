#pragma once
// The window shell as the rest of the launcher sees it, whatever the platform:
// one native window per configured window, each hosting a web view that shows
// the embedded page from the launcher's own origin and carries the command
// bridge. Linux implements it with GTK + WebKitGTK (shell/gtk), Windows with
// WebView2 (shell/windows). Nothing here names a toolkit.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/call_text.h"
#include "commands/command_handler.h"
#include "common/event_sink.h"
#include "common/result.h"
#include "shell/permissions.h"
#include "shell/shell_config.h"

namespace corvelle::shell {

// One call from the page, as the backend received it.
struct PageCall {
  std::string name;  // "get_installed_games", "opener:open_url", ...
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;  // the window whose web view made the call
  CallOrigin origin = CallOrigin::Remote;
  // Members that the call's text gave twice inside `args` (the value keeps the last).
  std::vector<commands::RepeatedMember> repeated_in_args;
  // The objects and arrays of `args` as the text had them, cut ones included.
  std::vector<commands::TextContainer> containers_in_args;
};

// Where the backend sends every page call. Implemented once for all backends
// (CallRouter, toolkit-free): permission check first, then the launcher commands or
// the facilities. `reply` may run on any thread; the backend brings the answer
// back to its own thread before it touches the web view.
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void handle_call(const PageCall& call, commands::Reply reply) = 0;
};

class WindowShell : public EventSink {
 public:
  ~WindowShell() override = default;

  // False when another launcher already runs in this session: this start has
  // asked it to bring its window to the front and ends with status 0 without
  // opening a window of its own. A backend that ends such a start itself,
  // before the shell exists, keeps the default.
  virtual bool is_running_instance() const { return true; }
  // Starts the launcher's successor (a restart) with `start`, such that the
  // successor, not this launcher about to end, is the running instance.
  virtual Status start_successor(const std::function<Status()>& start) { return start(); }

  // Creates the native window and its web view from `window` and points the web
  // view at the local origin. Called on the event loop's first turn.
  virtual Status create_window(const WindowConfig& window) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Status maximize(std::string_view label) = 0;

  // Runs `task` on the event-loop thread. Callable from any thread.
  virtual void post_to_event_loop(std::function<void()> task) = 0;

  // Runs the event loop: `first_turn` runs on its first turn, then the loop
  // runs until the last window closes or quit() is called. Returns the exit
  // status asked for by quit() (0 when the windows were closed).
  virtual int run(std::function<void()> first_turn) = 0;
  // Ends the event loop; callable from any thread.
  virtual void quit(int exit_status) = 0;
  // Releases what must not be cut off by an abrupt end of the process (the
  // web view and its profile, the windows), for a caller that ends the
  // process right after, as the Windows self-update does. Callable from any
  // thread; the backend waits until its own thread has done it.
  virtual void clean_up_before_exit() {}

  // EventSink: delivers a native event to the listeners of every page the
  // shell hosts. Callable from any thread.
  void emit(std::string_view event_name, const nlohmann::json& payload) override = 0;
};

// The backend of this platform. Fails with the backend's own description
// when the toolkit cannot start (no display, no web-view runtime).
Result<std::unique_ptr<WindowShell>> create_platform_window_shell(const ShellConfig& config, CallSink& calls);

}  // namespace corvelle::shell
