#pragma once
// The command bridge over WebView2's web messages. The page's side is the
// shared bootstrap (window.__CORVELLE__) over a small transport that numbers
// each call; the native side reads calls from WebMessageReceived and answers
// with PostWebMessageAsJson. Toolkit-free apart from the texts it makes.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/call_text.h"
#include "shell/internal/bridge_texts.h"
#include "shell/shell_config.h"

namespace corvelle::shell {

// The scripts added to every document at its creation. Each acts only in a
// top-level document of the local origin: WebView2 runs such scripts in
// every frame and on every page, whatever its origin.
std::string webview2_bridge_script(const ShellConfig& config);
std::string webview2_link_click_script();
// Tells the shell the page's interface language, for the dialogs it draws:
// posts {"language": "<code>"} at start and on every change.
std::string webview2_language_watch_script();
// The language such a message carries, if it is one.
std::optional<std::string> read_language_message(std::string_view text);

// One call as the transport sent it: {"id": <integer>, "call": {"name", "args"}}.
struct WebMessageCall {
  long long id = 0;
  // Empty when the call is malformed; `problem` then says so.
  std::string name;
  // The arguments as the text had them (repeated members and cut values noted).
  commands::CallArguments args;
  std::optional<std::string> problem;
};

// Reads one web message's text. Without a usable id there is nobody to
// answer, and the message is ignored (nullopt).
std::optional<WebMessageCall> read_web_message_call(std::string_view text);

// {"reply": id, "envelope": "<the bootstrap's answer text>"}
std::string web_message_reply(long long id, const std::string& envelope);
// {"event": name, "payload": payload}
std::string web_message_event(std::string_view event_name, const nlohmann::json& payload);

// "scheme://host[:port]" of a URL, or the whole text when it has no "://".
std::string_view url_origin(std::string_view url);

}  // namespace corvelle::shell
