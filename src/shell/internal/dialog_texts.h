#pragma once
// What the window shell needs to draw the page's alert and confirmation
// dialogs itself: the buttons in the interface language, and a script that
// tells the shell which language the page speaks. The page keeps that
// language on its root element's `lang`, which the script watches.
#include <string>
#include <string_view>

namespace corvelle::shell {

struct DialogButtons {
  std::string_view accept;
  std::string_view cancel;
};

// The buttons for one of the page's language codes; French, the page's own
// default, for anything else (an empty code included).
DialogButtons dialog_buttons_for(std::string_view language);

// Message handler, in the bridge's script world, that receives the page's
// language: once when the page starts, then on every change.
inline constexpr const char* kLanguageMessageHandler = "corvelleLanguage";

// The watching script, for the local top frame. `post_function` is the
// backend's JavaScript function expression that hands one text to the shell,
// such as "(text) => window.webkit.messageHandlers.corvelleLanguage.postMessage(text)".
std::string language_watch_script(std::string_view post_function);

}  // namespace corvelle::shell
