/*
 * Shows a page's alert and confirm calls as modal GTK message boxes. The setup function hangs a
 * title and language record on the content manager, injects a script that reports the page's
 * language, and connects two signal handlers. Language messages update the record, and the dialog
 * handler reads it each time a box opens, so a language change shows from the next box on.
 */
#include "shell/gtk/script_dialogs.h"

#include "shell/gtk/glib_ptr.h"
#include "shell/internal/bridge_script.h"
#include "shell/internal/dialog_texts.h"
#include "shell/internal/local_origin.h"

namespace corvelle::shell {
namespace {

constexpr const char* kStateKey = "corvelle-script-dialogs";

struct DialogState {
  std::string title;
  std::string language;
};

// Kept on the content manager, which the view holds for as long as it lives,
// so both signal handlers below find it.
DialogState& state_of(WebKitUserContentManager* content) {
  // Valid only for a manager that draw_script_dialogs has prepared: without the record the lookup
  // gives null.
  return *static_cast<DialogState*>(g_object_get_data(G_OBJECT(content), kStateKey));
}

gboolean on_language(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer) {
  if (jsc_value_is_string(message)) {
    const GTextPtr language(jsc_value_to_string(message));
    state_of(content).language = language.get();
  }
  // A message that is not a string leaves the language unchanged but is still answered, so the
  // promise behind the page's postMessage settles.
  const GObjectPtr<JSCValue> nothing(jsc_value_new_null(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool is_confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // FALSE passes the other dialog types on to WebKit's default handling.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && !is_confirm) return FALSE;

  const DialogState& state = state_of(static_cast<WebKitUserContentManager*>(data));
  const DialogButtons buttons = dialog_buttons_for(state.language);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // GTK returns the topmost ancestor even when that is no window, hence the check before the cast.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // The page's text goes in as an argument to "%s", so a message such as "50% done" is not read as
  // a format.
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      is_confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), state.title.c_str());
  GtkWidget* cancel = is_confirm ? gtk_dialog_add_button(GTK_DIALOG(box), std::string(buttons.cancel).c_str(),
                                                         GTK_RESPONSE_CANCEL)
                                 : nullptr;
  GtkWidget* accept =
      gtk_dialog_add_button(GTK_DIALOG(box), std::string(buttons.accept).c_str(), GTK_RESPONSE_OK);
  // The page asks only before something it cannot undo (a delete, closing
  // during an install, discarding a download), so Enter and the starting
  // focus take the safe answer; Escape cancels too. The focus ring shows from
  // the start, so a keyboard player sees which button Enter presses.
  gtk_dialog_set_default_response(GTK_DIALOG(box), is_confirm ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
  gtk_widget_grab_focus(is_confirm ? cancel : accept);
  gtk_window_set_focus_visible(GTK_WINDOW(box), TRUE);
  // Runs a nested main loop until the box is answered, so other GTK events are still handled
  // meanwhile.
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Only the accept button yields OK; Escape or closing the box gives another code and counts as a
  // refusal.
  if (is_confirm) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  return TRUE;
}

}  // namespace

void draw_script_dialogs(WebKitWebView* view, WebKitUserContentManager* content, std::string title) {
  // The manager owns the record and deletes it through this callback when it is finalised.
  g_object_set_data_full(G_OBJECT(content), kStateKey, new DialogState{std::move(title), {}},
                         [](gpointer data) { delete static_cast<DialogState*>(data); });

  const std::string local_pattern = std::string(kLocalOrigin) + "/*";
  const char* allow_list[] = {local_pattern.c_str(), nullptr};
  const std::string source = language_watch_script(std::string("(text) => window.webkit.messageHandlers.") +
                                                   kLanguageMessageHandler + ".postMessage(text)");
  const UserScriptPtr script(webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeScriptWorld, allow_list, nullptr));
  webkit_user_content_manager_add_script(content, script.get());

  // The signal detail limits the handler to this one message name; connecting before registering
  // means no early message is missed.
  const std::string signal = std::string("script-message-with-reply-received::") + kLanguageMessageHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_language), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kLanguageMessageHandler,
                                                                         kBridgeScriptWorld);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), content);
}

}  // namespace corvelle::shell
