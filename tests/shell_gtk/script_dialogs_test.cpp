// The page's alert and confirm as the shell draws them, in a real WebKitGTK
// view under Xvfb: title, buttons in the page's language, Escape and Enter.
#include "shell/gtk/script_dialogs.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DialogCase {
  const char* name;
  const char* language;  // what the page sets on its root element after it starts
  const char* call;      // "alert" or "confirm"
  guint key;
  std::vector<std::string> buttons;  // left to right
  const char* answer;                // what the page's call returned
};

const DialogCase kCases[] = {
    {"GermanEscapeCancels", "de", "confirm", GDK_KEY_Escape, {"Abbrechen", "OK"}, "false"},
    {"SpanishEnterCancels", "es", "confirm", GDK_KEY_Return, {"Cancelar", "Aceptar"}, "false"},
    {"EnglishEnterCancels", "en", "confirm", GDK_KEY_Return, {"Cancel", "OK"}, "false"},
    {"ItalianAlertHasOneButton", "it", "alert", GDK_KEY_Return, {"OK"}, "undefined"},
    {"UnknownLanguageSpeaksFrench", "pt", "confirm", GDK_KEY_Escape, {"Annuler", "OK"}, "false"},
};

GtkWidget* open_message_dialog() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      found = GTK_WIDGET(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// Left to right, as the player sees them.
std::vector<std::string> button_labels(GtkWidget* dialog) {
  std::vector<std::string> labels;
  for (const int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    if (button != nullptr) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
  }
  return labels;
}

// A key press as the keyboard would send it to the dialog's window.
void press(GtkWidget* dialog, guint keyval) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

struct Observed {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  guint key = 0;
  bool answered = false;
};

class ScriptDialogsTest : public ::testing::TestWithParam<DialogCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_P(ScriptDialogsTest, DrawsTheLaunchersOwnDialog) {
  const DialogCase& c = GetParam();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  corvelle::shell::draw_script_dialogs(view, content, "Corvelle Launcher");
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  // The page starts in French and switches, as the launcher's page does when
  // the player picks a language; the dialog follows the switch.
  const std::string page =
      std::string(
          "<html lang=\"fr\"><body><script>setTimeout(() => {"
          "document.documentElement.lang = \"") +
      c.language + "\"; setTimeout(() => { const answer = " + c.call +
      "(\"Supprimer ce jeu de ce PC ? Nova Drift\"); document.title = \"answer:\" + answer; }, 200);"
      "}, 50);</script></body></html>";
  webkit_web_view_load_html(view, page.c_str(), "corvelle://localhost/index.html");

  Observed seen;
  seen.key = c.key;
  const guint poller = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* observed = static_cast<Observed*>(data);
        if (observed->answered) return G_SOURCE_CONTINUE;
        GtkWidget* dialog = open_message_dialog();
        // Enter goes to the focused button: wait until the dialog has put it there
        if (dialog == nullptr || gtk_window_get_focus(GTK_WINDOW(dialog)) == nullptr)
          return G_SOURCE_CONTINUE;
        observed->title = gtk_window_get_title(GTK_WINDOW(dialog));
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        observed->message = text != nullptr ? text : "";
        g_free(text);
        observed->buttons = button_labels(dialog);
        observed->answered = true;
        press(dialog, observed->key);
        return G_SOURCE_CONTINUE;
      },
      &seen);

  const std::string wanted = std::string("answer:") + c.answer;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    const char* title = webkit_web_view_get_title(view);
    if (title != nullptr && wanted == title) break;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  g_source_remove(poller);
  const char* title = webkit_web_view_get_title(view);
  EXPECT_EQ(std::string(title != nullptr ? title : ""), wanted);
  EXPECT_TRUE(seen.answered);
  EXPECT_EQ(seen.title, "Corvelle Launcher");
  EXPECT_EQ(seen.message, "Supprimer ce jeu de ce PC ? Nova Drift");
  EXPECT_EQ(seen.buttons, c.buttons);
  gtk_widget_destroy(window);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScriptDialogsTest, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
