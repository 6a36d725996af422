#pragma once
// The Linux window shell: GTK 3 windows hosting WebKitGTK web views.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/close_question.h"
#include "shell/gtk/single_instance.h"
#include "shell/window_shell.h"

namespace corvelle::shell {

class GtkWindowShell final : public WindowShell {
 public:
  static Result<std::unique_ptr<GtkWindowShell>> create(const ShellConfig& config, CallSink& calls);
  ~GtkWindowShell() override;

  bool is_running_instance() const override;
  Status start_successor(const std::function<Status()>& start) override;
  Status create_window(const WindowConfig& window) override;
  bool has_window(std::string_view label) const override;
  Status maximize(std::string_view label) override;
  void post_to_event_loop(std::function<void()> task) override;
  int run(std::function<void()> first_turn) override;
  void quit(int exit_status) override;
  void emit(std::string_view event_name, const nlohmann::json& payload) override;

  // The web view that an automation client (WebKitWebDriver) drives: the
  // first window's. Null before the windows exist.
  WebKitWebView* automation_view() const;

  GtkWindowShell(const GtkWindowShell&) = delete;
  GtkWindowShell& operator=(const GtkWindowShell&) = delete;

 private:
  struct HostedWindow {
    GtkWindowShell* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    CloseQuestion close_question;
  };

  GtkWindowShell(const ShellConfig& config, CallSink& calls);
  Status ensure_web_context();
  void forget_window(HostedWindow* hosted);
  void present_windows();
  HostedWindow* find(std::string_view label) const;

  ShellConfig m_config;
  CallSink& m_calls;
  std::unique_ptr<SingleInstance> m_instance;
  WebKitWebContext* m_context = nullptr;
  std::vector<std::unique_ptr<HostedWindow>> m_windows;
  bool m_automation = false;
  bool m_running = false;
  int m_exit_status = 0;
};

}  // namespace corvelle::shell
