#include "shell/gtk/navigation_guard.h"

#include <string>
#include <string_view>
#include <utility>

#include "shell/internal/local_origin.h"
#include "shell/opener_facility.h"

namespace corvelle::shell {
namespace {

constexpr const char* kLastNavigationKey = "corvelle-last-navigation";
constexpr const char* kLastLocalPageKey = "corvelle-last-local-page";

std::string& view_text(WebKitWebView* view, const char* key) {
  auto* text = static_cast<std::string*>(g_object_get_data(G_OBJECT(view), key));
  if (text == nullptr) {
    text = new std::string();
    g_object_set_data_full(G_OBJECT(view), key, text,
                           [](gpointer data) { delete static_cast<std::string*>(data); });
  }
  return *text;
}

// The address of the latest navigation WebKit asked about, in any frame.
std::string& last_navigation(WebKitWebView* view) { return view_text(view, kLastNavigationKey); }

void keep_out(WebKitWebView* view, const std::string& address) {
  webkit_web_view_stop_loading(view);
  hand_to_link_opener(address);
}

// WebKitGTK's navigation policy does not tell the top frame from a subframe,
// and when the page itself navigates, the web view still reports the old
// address as the load starts. But a load of the web view is always the top
// frame's, and it starts right after WebKit asked about its navigation: so
// the navigation asked about last is the one starting, and when it leaves
// the local origin it is stopped there, before the other page commits. (A
// frame navigating at that very moment could be taken for the top frame;
// the launcher's page has no frames of its own.) A redirect reports its new
// address itself.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) {
    const std::string address = last_navigation(view);
    if (!address.empty() && !is_local_origin_url(address)) keep_out(view, address);
  } else if (event == WEBKIT_LOAD_REDIRECTED) {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && !is_local_origin_url(uri)) keep_out(view, uri);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // A backstop: other documents are stopped before they commit (above,
    // and about: documents in decide-policy). One that commits all the same
    // (the top frame sent to about:srcdoc, which frames need) is replaced by
    // the launcher's page, loaded again, rather than left in the window.
    const char* uri = webkit_web_view_get_uri(view);
    std::string& local_page = view_text(view, kLastLocalPageKey);
    if (uri != nullptr && is_local_origin_url(uri)) {
      local_page = uri;
    } else if (!local_page.empty()) {
      webkit_web_view_load_uri(view, local_page.c_str());
    }
  }
}

// WebKit makes the document of an about: address (about:blank and the
// like) itself, without a load: the navigation commits in the same turn as
// the web view reports its start, too late to stop it there. So it is refused
// when WebKit asks about it. WebKitGTK does not say there whether the top
// frame or a frame inside the page is navigating, so it is refused in every
// frame; a frame keeps the empty document it is made with all the same (its
// first about:blank is that document), so frames still open empty, can be
// written into and fire their load event. Only a frame that shows another
// document can no longer be emptied by sending it to about:blank.
// about:srcdoc passes: it is how a frame shows its srcdoc content.
bool is_document_without_a_load(const std::string& address) {
  constexpr std::string_view kAbout = "about:";
  if (address.size() < kAbout.size() ||
      g_ascii_strncasecmp(address.c_str(), kAbout.data(), kAbout.size()) != 0) {
    return false;
  }
  const std::string_view rest = std::string_view(address).substr(kAbout.size());
  return rest.substr(0, rest.find_first_of("?#")) != "srcdoc";
}

std::string requested_address(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    std::string address = requested_address(decision);
    // Refused, it starts no load, so it is not the navigation asked about
    // last; the link opener takes no about: address.
    if (is_document_without_a_load(address)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    last_navigation(view) = std::move(address);
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  const std::string address = requested_address(decision);
  webkit_policy_decision_ignore(decision);
  hand_to_link_opener(address);
  return TRUE;
}

// window.open asks for a web view directly, without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr) hand_to_link_opener(uri);
  return nullptr;
}

}  // namespace

void keep_navigation_local(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace corvelle::shell
