#include "shell/windows/webview2_bridge.h"

#include "shell/bridge_script.h"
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

// The shared bootstrap posts through a WebKit-style message handler whose
// postMessage answers with a promise. This channel gives it that over
// chrome.webview: each call carries a number, and the answer with the same
// number settles it. The bootstrap receives a stand-in for `window` whose
// `webkit` is this channel, so the page's own window carries no such member.
constexpr std::string_view kTransportTemplate = R"JS(((page) => {
  const webview = page.chrome && page.chrome.webview;
  if (!webview) return;
  const pending = new Map();
  let lastId = 0;
  webview.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message !== "object") return;
    if (typeof message.reply === "number") {
      const settle = pending.get(message.reply);
      if (!settle) return;
      pending.delete(message.reply);
      settle(message.envelope);
    } else if (typeof message.event === "string" && page.__CORVELLE_DELIVER__) {
      page.__CORVELLE_DELIVER__(message.event, message.payload);
    }
  });
  const channel = {
    postMessage: (text) =>
      new Promise((settle) => {
        lastId += 1;
        pending.set(lastId, settle);
        webview.postMessage('{"id":' + lastId + ',"call":' + text + "}");
      }),
  };
  const handlers = Object.freeze({ @HANDLER@: channel });
  const withChannel = new Proxy(page, {
    get: (target, key) => (key === "webkit" ? { messageHandlers: handlers } : Reflect.get(target, key)),
  });
  ((window) => {
@BOOTSTRAP@
  })(withChannel);
})(window);
)JS";

void replace_once(std::string& text, std::string_view marker, std::string_view value) {
  text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

std::string webview2_bridge_script(const ShellConfig& config) {
  std::string script(kTransportTemplate);
  replace_once(script, "@HANDLER@", kBridgeMessageHandler);
  replace_once(script, "@BOOTSTRAP@", bridge_bootstrap_script(config));
  return guarded(script);
}

std::string webview2_link_click_script() { return guarded(link_click_handler_script()); }

std::optional<WebMessageCall> read_web_message_call(std::string_view text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) return std::nullopt;
  WebMessageCall call;
  call.id = message["id"].get<long long>();
  const auto found = message.find("call");
  if (found == message.end() || !found->is_object() || !found->contains("name") ||
      !(*found)["name"].is_string()) {
    call.problem = kMalformedCall;
    return call;
  }
  call.name = (*found)["name"].get<std::string>();
  if (found->contains("args")) call.args = (*found)["args"];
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
