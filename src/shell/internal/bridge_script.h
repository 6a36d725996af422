#pragma once
// The page's side of the command bridge, injected at document start into the
// top frame of the local origin: window.__CORVELLE__ = {invoke, listen, config}
// in the page's world, and a relay in a script world of the bridge's own that
// alone reaches the native message handler.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shell_config.h"

namespace corvelle::shell {

// The script world that holds the relay and the bridge's message handler.
// WebKit tells the native side neither the frame nor the world a message came
// from, so the handler's world decides: only the relay's script runs in it,
// and only in the top frame of the local origin.
inline constexpr const char* kBridgeScriptWorld = "corvelle-bridge";
// window.webkit.messageHandlers.<name> inside kBridgeScriptWorld.
inline constexpr const char* kBridgeMessageHandler = "corvelleBridge";
// window.webkit.messageHandlers.<name> in the page world of every frame,
// whatever its origin: each call through it is a remote page's call and is
// refused as such.
inline constexpr const char* kPageWorldMessageHandler = "corvelle";
// DOM events on the top document that carry calls and answers between the
// page's world and the relay.
inline constexpr std::string_view kBridgeCallEvent = "corvelle-bridge-call";
inline constexpr std::string_view kBridgeAnswerEvent = "corvelle-bridge-answer";

std::string bridge_bootstrap_script(const ShellConfig& config);
std::string bridge_relay_script();

// JavaScript that hands one native event to the page's listeners.
std::string event_delivery_script(std::string_view event_name, const nlohmann::json& payload);

// What the native side answers a call with; the bootstrap script unwraps it
// into a resolved or rejected promise.
std::string success_envelope(const nlohmann::ordered_json& value);
std::string error_envelope(std::string_view text);

}  // namespace corvelle::shell
