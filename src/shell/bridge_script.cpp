#include "shell/internal/bridge_script.h"

namespace corvelle::shell {
namespace {

// The native side answers every call with a JSON text {"value": ...} or
// {"error": "..."}: a string crosses the script-message boundary unchanged,
// whereas a rejected reply would reach the page as an Error object, not the
// bare text the page shows.
constexpr std::string_view kBootstrapTemplate = R"JS((() => {
  if (window.__CORVELLE__) return;
  // The message handler lives in the relay's script world, out of reach of
  // this world and of every framed page; calls cross to it as DOM events on
  // this document, which no page of another origin can touch.
  const waiting = new Map();
  let lastCallId = 0;
  document.addEventListener(@ANSWER_EVENT@, (event) => {
    const answer = JSON.parse(event.detail);
    const settle = waiting.get(answer.id);
    if (!settle) return;
    waiting.delete(answer.id);
    if (Object.prototype.hasOwnProperty.call(answer, "failure")) settle.reject(answer.failure);
    else settle.resolve(answer.envelope);
  });
  const post = (message) =>
    new Promise((resolve, reject) => {
      const id = ++lastCallId;
      waiting.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent(@CALL_EVENT@, { detail: JSON.stringify({ id, message }) }));
    });
  const listeners = new Map();
  const asText = (e) => (typeof e === "string" ? e : String((e && e.message) || e));
  const invoke = (name, args) => {
    let message;
    try {
      message = JSON.stringify({ name: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return post(message).then(
      (answer) => {
        const envelope = JSON.parse(answer);
        if (Object.prototype.hasOwnProperty.call(envelope, "error")) throw envelope.error;
        return envelope.value;
      },
      (e) => {
        throw asText(e);
      });
  };
  const listen = (eventName, handler) => {
    const name = String(eventName);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    return () => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    };
  };
  const deliver = (eventName, payload) => {
    const set = listeners.get(eventName);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry(payload);
      } catch (e) {
        console.error(e);
      }
    }
  };
  const config = Object.freeze(@CONFIG@);
  Object.defineProperty(window, "__CORVELLE__", {
    value: Object.freeze({ invoke, listen, config }),
    enumerable: false,
  });
  Object.defineProperty(window, "__CORVELLE_DELIVER__", { value: deliver, enumerable: false });
})();
)JS";

// Runs in the bridge's own script world, top frame of the local origin only:
// the one place from which the bridge's message handler can be reached.
constexpr std::string_view kRelayTemplate = R"JS((() => {
  const channel = window.webkit.messageHandlers.@HANDLER@;
  const post = channel.postMessage.bind(channel);
  const answer = (reply) =>
    document.dispatchEvent(new CustomEvent(@ANSWER_EVENT@, { detail: JSON.stringify(reply) }));
  document.addEventListener(@CALL_EVENT@, (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    post(call.message).then(
      (envelope) => answer({ id: call.id, envelope }),
      (e) => answer({ id: call.id, failure: String((e && e.message) || e) }));
  });
})();
)JS";

// Templated so that ordered answers keep their member order (a registry
// record reads version, exe_relative_path, install_dir).
template <class Json>
std::string dump_json(const Json& value) {
  // Texts from the file system may carry invalid UTF-8; the page gets U+FFFD
  // rather than no answer at all.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void replace_all(std::string& text, std::string_view marker, std::string_view value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

void fill_event_names(std::string& script) {
  replace_all(script, "@CALL_EVENT@", dump_json(nlohmann::json(std::string(kBridgeCallEvent))));
  replace_all(script, "@ANSWER_EVENT@", dump_json(nlohmann::json(std::string(kBridgeAnswerEvent))));
}

}  // namespace

std::string bridge_bootstrap_script(const ShellConfig& config) {
  const nlohmann::ordered_json page_config{{"catalogueBaseUrl", config.catalogue_base_url},
                                           {"version", config.version}};
  std::string script(kBootstrapTemplate);
  fill_event_names(script);
  replace_all(script, "@CONFIG@", dump_json(page_config));
  return script;
}

std::string bridge_relay_script() {
  std::string script(kRelayTemplate);
  fill_event_names(script);
  replace_all(script, "@HANDLER@", kBridgeMessageHandler);
  return script;
}

std::string event_delivery_script(std::string_view event_name, const nlohmann::json& payload) {
  // JSON is a JavaScript expression; U+2028/U+2029 are legal in both since ES2019.
  return "window.__CORVELLE_DELIVER__ && window.__CORVELLE_DELIVER__(" +
         dump_json(nlohmann::json(std::string(event_name))) + ", " + dump_json(payload) + ");";
}

std::string success_envelope(const nlohmann::ordered_json& value) {
  return dump_json(nlohmann::ordered_json{{"value", value}});
}

std::string error_envelope(std::string_view text) {
  return dump_json(nlohmann::json{{"error", std::string(text)}});
}

}  // namespace corvelle::shell
