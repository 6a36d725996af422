#include "shell/gtk/navigation_guard.h"

#include <string>

#include "shell/local_origin.h"
#include "shell/opener_facility.h"

namespace corvelle::shell {
namespace {

// WebKitGTK's navigation policy does not tell the top frame from a subframe,
// but a load of the web view is always the top frame's: it starts, or is
// redirected, with the address it is about to show. Stopped there, the
// launcher's page stays, and the other page never commits.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || is_local_origin_url(uri)) return;
  const std::string address = uri;
  webkit_web_view_stop_loading(view);
  hand_to_link_opener(address);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri != nullptr ? uri : "";
  webkit_policy_decision_ignore(decision);
  hand_to_link_opener(address);
  return TRUE;
}

}  // namespace

void keep_navigation_local(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace corvelle::shell
