#pragma once
// The page's alert and confirm dialogs, drawn by the shell instead of the web
// view: the launcher's name as title, buttons in the page's language, Enter
// confirms and Escape cancels.
#include <windows.h>

#include <memory>
#include <string>

#include "shell/windows/ui_thread_queue.h"
#include "shell/windows/webview2_interfaces.h"

namespace corvelle::shell {

class ScriptDialogs {
 public:
  ScriptDialogs(std::string title, std::shared_ptr<UiThreadQueue> queue)
      : m_title(std::move(title)), m_queue(std::move(queue)) {}

  // Turns the web view's own dialogs off and draws them over `owner`.
  void attach(webview2::ICoreWebView2* view, HWND owner);
  // The page's language, as its watch script reports it.
  void set_language(std::string language) { m_language = std::move(language); }

 private:
  void show(webview2::ICoreWebView2ScriptDialogOpeningEventArgs* args,
            webview2::ICoreWebView2Deferral* deferral, HWND owner);

  std::string m_title;
  std::shared_ptr<UiThreadQueue> m_queue;
  std::string m_language;
};

}  // namespace corvelle::shell
