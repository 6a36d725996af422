#include "shell/windows/webview2_bridge.h"

#include <charconv>

#include "shell/internal/bridge_script.h"
#include "shell/internal/dialog_texts.h"
#include "shell/opener_facility.h"
#include "shell/windows/webview2_origin.h"

namespace corvelle::shell {
namespace {

// Only a top-level document of the local origin gets the bridge; frames and
// pages from elsewhere get nothing (the native side refuses them anyway).
std::string guarded(std::string_view script) {
  return "if (window === window.top && window.location.origin === " +
         nlohmann::json(std::string(kWebView2LocalOrigin)).dump() + ") {\n" + std::string(script) + "\n}\n";
}

// The shared bootstrap hands each call to a relay as a DOM event on the
// document and waits for the answering event. On WebView2 the relay is this
// script: it forwards each call over chrome.webview with its number, turns
// the native answer with that number back into the answering event, and
// hands native events to the page's listeners. WebView2 has no separate
// script world, so frames are kept out by the guard around the scripts and
// by the native side checking every message's source.
constexpr std::string_view kTransportTemplate = R"JS(@BOOTSTRAP@
(() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const answer = (reply) =>
    document.dispatchEvent(new CustomEvent(@ANSWER_EVENT@, { detail: JSON.stringify(reply) }));
  webview.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message !== "object") return;
    if (typeof message.reply === "number") {
      answer({ id: message.reply, envelope: message.envelope });
    } else if (typeof message.event === "string" && window.__CORVELLE_DELIVER__) {
      window.__CORVELLE_DELIVER__(message.event, message.payload);
    }
  });
  document.addEventListener(@CALL_EVENT@, (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (typeof call.id !== "number" || typeof call.message !== "string") return;
    webview.postMessage('{"id":' + call.id + ',"call":' + call.message + "}");
  });
})();
)JS";

void replace_once(std::string& text, std::string_view marker, std::string_view value) {
  text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

std::string webview2_bridge_script(const ShellConfig& config) {
  std::string script(kTransportTemplate);
  replace_once(script, "@ANSWER_EVENT@", nlohmann::json(std::string(kBridgeAnswerEvent)).dump());
  replace_once(script, "@CALL_EVENT@", nlohmann::json(std::string(kBridgeCallEvent)).dump());
  replace_once(script, "@BOOTSTRAP@", bridge_bootstrap_script(config));
  return guarded(script);
}

std::string webview2_link_click_script() { return guarded(link_click_handler_script()); }

std::string webview2_language_watch_script() {
  return guarded(language_watch_script(
      "(text) => window.chrome.webview.postMessage(JSON.stringify({ language: String(text) }))"));
}

std::optional<std::string> read_language_message(std::string_view text) {
  const auto read = commands::read_call_text(text);
  if (!read) return std::nullopt;
  const nlohmann::json& message = read->value;
  if (!message.is_object() || message.contains("id")) return std::nullopt;
  const auto found = message.find("language");
  if (found == message.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

namespace {

// The transport writes the number first ({"id":N,"call":...}), so a message
// too long to be read can still be answered.
std::optional<long long> leading_call_id(std::string_view text) {
  constexpr std::string_view kOpening = "{\"id\":";
  if (!text.starts_with(kOpening)) return std::nullopt;
  const char* first = text.data() + kOpening.size();
  const char* last = text.data() + text.size();
  long long id = 0;
  const auto [end, problem] = std::from_chars(first, last, id);
  if (problem != std::errc() || end == last || *end != ',') return std::nullopt;
  return id;
}

}  // namespace

std::optional<WebMessageCall> read_web_message_call(std::string_view text) {
  const auto read = commands::read_call_text(text);
  if (!read) {
    const auto id = text.size() > commands::kMaxCallTextBytes ? leading_call_id(text) : std::nullopt;
    if (!id) return std::nullopt;
    WebMessageCall call;
    call.id = *id;
    call.problem = kMalformedCall;
    return call;
  }
  const nlohmann::json& message = read->value;
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer())
    return std::nullopt;
  WebMessageCall call;
  call.id = message["id"].get<long long>();
  const auto found = message.find("call");
  if (found == message.end() || !found->is_object() || !found->contains("name") ||
      !(*found)["name"].is_string()) {
    call.problem = kMalformedCall;
    return call;
  }
  call.name = (*found)["name"].get<std::string>();
  call.args = commands::arguments_at(*read, "/call/args");
  // A cut outside the arguments leaves the call itself unread.
  if (commands::first_cut(*read) && !commands::first_cut(call.args)) {
    call.name.clear();
    call.args = {};
    call.problem = kMalformedCall;
  }
  return call;
}

std::string web_message_reply(long long id, const std::string& envelope) {
  return nlohmann::json{{"reply", id}, {"envelope", envelope}}.dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
}

std::string web_message_event(std::string_view event_name, const nlohmann::json& payload) {
  return nlohmann::json{{"event", std::string(event_name)}, {"payload", payload}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view url_origin(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  const std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  return authority_end == std::string_view::npos ? url : url.substr(0, authority_end);
}

}  // namespace corvelle::shell
