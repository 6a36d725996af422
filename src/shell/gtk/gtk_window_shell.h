#pragma once
// The Linux window shell: GTK 3 windows hosting WebKitGTK web views.
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/single_instance.h"
#include "shell/internal/window_shell_core.h"

namespace corvelle::shell {

class GtkWindowShell;

struct GtkHostedWindow : HostedWindow {
  // Null once the shell is ending, so the window's own signals leave it alone.
  GtkWindowShell* shell = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

class GtkWindowShell final : public WindowShellCore<GtkHostedWindow> {
 public:
  static Result<std::unique_ptr<GtkWindowShell>> create(const ShellConfig& config, CallSink& calls);
  ~GtkWindowShell() override;

  bool is_running_instance() const override;
  Status start_successor(const std::function<Status()>& start) override;
  Status create_window(const WindowConfig& window) override;

  // The web view that an automation client (WebKitWebDriver) drives: the
  // first window's. Null before the windows exist.
  WebKitWebView* automation_view() const;

  GtkWindowShell(const GtkWindowShell&) = delete;
  GtkWindowShell& operator=(const GtkWindowShell&) = delete;

 private:
  GtkWindowShell(const ShellConfig& config, CallSink& calls);
  Status ensure_web_context();
  void present_windows();

  void post_impl(std::function<void()> task) override;
  void run_loop_impl(std::function<void()> first_turn) override;
  void end_loop_impl(int exit_status) override;
  void maximize_impl(GtkHostedWindow& window) override;
  void release_window_impl(GtkHostedWindow& window) override;
  std::string event_message_impl(std::string_view event_name, const nlohmann::json& payload) const override;
  bool shows_local_page_impl(const GtkHostedWindow& window) const override;
  void deliver_event_impl(GtkHostedWindow& window, const std::string& message) override;

  ShellConfig m_config;
  CallSink& m_calls;
  std::unique_ptr<SingleInstance> m_instance;
  GObjectPtr<WebKitWebContext> m_context;
  bool m_automation = false;
};

}  // namespace corvelle::shell
