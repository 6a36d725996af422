/*
 * Answers WebKit's automation signals with the launcher's identity and its existing web view.
 * Enabling connects a handler to the context; each session that starts is then given the name and
 * version, and its own handler for view requests. One heap-allocated target serves both.
 */
#include "shell/gtk/automation.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/gtk_window_shell.h"

namespace corvelle::shell {
namespace {

struct AutomationTarget {
  // Borrowed, so the shell must outlive any signal that can still reach this target.
  GtkWindowShell* shell;
  std::string name;
  std::string version;
};

WebKitWebView* hand_out_launcher_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationTarget*>(data)->shell->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  // The driver matches the session's capabilities against this information.
  const ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), target->name.c_str());
  // Parts missing from the text stay 0: "2.5" gives 2.5.0, while "2.5.1-beta" gives 2.5.1.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(target->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_out_launcher_view), target);
}

}  // namespace

bool automation_requested() {
  const char* value = std::getenv(kAutomationVariable);
  // Only the exact text "1" counts; "true" or an empty value leaves automation off.
  return value != nullptr && std::string_view(value) == "1";
}

void enable_automation(WebKitWebContext* context, GtkWindowShell& shell, const ShellConfig& config) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* target = new AutomationTarget{&shell, config.executable_name, config.version};
  // The connection owns the target and deletes it when the handler goes; session handlers merely
  // borrow it.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), target,
      [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); }, GConnectFlags{});
}

}  // namespace corvelle::shell
