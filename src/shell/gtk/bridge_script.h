#pragma once
// The page's side of the command bridge, injected at document start into the
// top frame of the local origin: window.__CORVELLE__ = {invoke, listen, config}.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shell_config.h"

namespace corvelle::shell {

// Name under which the native side listens: window.webkit.messageHandlers.<name>.
inline constexpr const char* kBridgeMessageHandler = "corvelle";

std::string bridge_bootstrap_script(const ShellConfig& config);

// JavaScript that hands one native event to the page's listeners.
std::string event_delivery_script(std::string_view event_name, const nlohmann::json& payload);

// What the native side answers a call with; the bootstrap script unwraps it
// into a resolved or rejected promise.
std::string success_envelope(const nlohmann::ordered_json& value);
std::string error_envelope(std::string_view text);

}  // namespace corvelle::shell
