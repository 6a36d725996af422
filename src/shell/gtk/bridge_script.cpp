#include "shell/gtk/bridge_script.h"

namespace corvelle::shell {
namespace {

// The native side answers every call with a JSON text {"value": ...} or
// {"error": "..."}: a string crosses the script-message boundary unchanged,
// whereas a rejected reply would reach the page as an Error object, not the
// bare text the page shows.
constexpr std::string_view kBootstrapTemplate = R"JS((() => {
  if (window.__CORVELLE__) return;
  const channel = window.webkit.messageHandlers.@HANDLER@;
  const post = channel.postMessage.bind(channel);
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

// Templated so that ordered answers keep their member order (a registry
// record reads version, exe_relative_path, install_dir).
template <class Json>
std::string dump_json(const Json& value) {
  // Texts from the file system may carry invalid UTF-8; the page gets U+FFFD
  // rather than no answer at all.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void replace_once(std::string& text, std::string_view marker, std::string_view value) {
  text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

std::string bridge_bootstrap_script(const ShellConfig& config) {
  const nlohmann::ordered_json page_config{{"catalogueBaseUrl", config.catalogue_base_url},
                                           {"version", config.version}};
  std::string script(kBootstrapTemplate);
  replace_once(script, "@HANDLER@", kBridgeMessageHandler);
  replace_once(script, "@CONFIG@", page_config.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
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
