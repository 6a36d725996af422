#pragma once
// Lets WebKitWebDriver drive the real launcher window for end-to-end tests.
// Off unless the launcher is started with CORVELLE_AUTOMATION=1: an automation
// session can run any script in the page, so a player's launcher never
// accepts one.
#include <webkit2/webkit2.h>

#include "shell/shell_config.h"

namespace corvelle::shell {

class GtkWindowShell;

inline constexpr const char* kAutomationVariable = "CORVELLE_AUTOMATION";

bool automation_requested();

// Allows automation on `context`; a session that asks for a browsing context
// gets the launcher's own window rather than a new one.
void enable_automation(WebKitWebContext* context, GtkWindowShell& shell, const ShellConfig& config);

}  // namespace corvelle::shell
