#pragma once
// The Windows window shell: Win32 top-level windows hosting WebView2 web
// views, one environment (and so one profile folder) for all of them.
#include <windows.h>

#include <memory>
#include <string>

#include "shell/internal/window_shell_core.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/script_dialogs.h"
#include "shell/windows/single_instance.h"
#include "shell/windows/ui_thread_queue.h"
#include "shell/windows/webview2_interfaces.h"

namespace corvelle::shell {

class WebView2WindowShell;

struct WebView2HostedWindow : HostedWindow {
  // Null once the shell is ending, so the window's own messages leave it alone.
  WebView2WindowShell* shell = nullptr;
  std::string url;
  bool focus = true;
  HWND window = nullptr;
  HICON icon = nullptr;
  // Both empty until the environment has made the window's web view.
  webview2::ComPointer<webview2::ICoreWebView2Controller> controller;
  webview2::ComPointer<webview2::ICoreWebView2> view;
};

class WebView2WindowShell final : public WindowShellCore<WebView2HostedWindow> {
 public:
  static Result<std::unique_ptr<WebView2WindowShell>> create(const ShellConfig& config, CallSink& calls);
  ~WebView2WindowShell() override;

  Status create_window(const WindowConfig& window) override;
  bool is_running_instance() const override;
  Status start_successor(const std::function<Status()>& start) override;

  WebView2WindowShell(const WebView2WindowShell&) = delete;
  WebView2WindowShell& operator=(const WebView2WindowShell&) = delete;

 private:
  using HostedWindow = WebView2HostedWindow;

  WebView2WindowShell(const ShellConfig& config, CallSink& calls,
                      std::unique_ptr<LauncherInstanceLock> instance, InstanceRole role,
                      std::shared_ptr<UiThreadQueue> queue);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_window_message(HostedWindow& hosted, HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam);

  Status ensure_environment_requested();
  void on_environment_ready(HRESULT result, webview2::ICoreWebView2Environment* environment);
  void request_controller(HostedWindow& hosted);
  void attach_web_view(HostedWindow& hosted, webview2::ICoreWebView2Controller* controller);
  void answer_resource_request(webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
  void receive_web_message(const std::string& window_label,
                           webview2::ICoreWebView2WebMessageReceivedEventArgs* args);
  void post_reply(const std::string& window_label, const std::string& caller_origin, long long id,
                  const std::string& envelope);
  void resize_web_view(HostedWindow& hosted);
  // A failure after create_window returned: told to the player, then the
  // loop ends as a failed set-up would have ended it.
  void fail_setup(const std::string& error);
  std::string top_level_source(const HostedWindow& hosted) const;

  void post_impl(std::function<void()> task) override;
  void run_loop_impl(std::function<void()> first_turn) override;
  void end_loop_impl(int exit_status) override;
  void maximize_impl(HostedWindow& hosted) override;
  void release_window_impl(HostedWindow& hosted) override;
  std::string event_message_impl(std::string_view event_name, const nlohmann::json& payload) const override;
  bool shows_local_page_impl(const HostedWindow& hosted) const override;
  void deliver_event_impl(HostedWindow& hosted, const std::string& message) override;

  ShellConfig m_config;
  CallSink& m_calls;
  std::unique_ptr<LauncherInstanceLock> m_instance;
  InstanceRole m_role;
  std::shared_ptr<UiThreadQueue> m_queue;
  ScriptDialogs m_dialogs;
  bool m_environment_requested = false;
  webview2::ComPointer<webview2::ICoreWebView2Environment> m_environment;
};

}  // namespace corvelle::shell
