#pragma once
// The link opener: "opener:open_url" for the page's shop and community
// buttons, and the click handler put into the page so that links meant for a
// new window open in the default browser instead.
#include <string>
#include <string_view>

#include "commands/facility_registry.h"

namespace corvelle::shell {

// Adds "opener:open_url" ({"url": "..."} -> null, or "Not allowed to open url <url>").
void add_opener_facility(commands::FacilityRegistry& registry);

// JavaScript run in the page at document start.
std::string_view link_click_handler_script();

// Whether the link opener hands `url` to the system: its protocol is one the
// click handler hands over (http, https, mailto, tel) and the opener's scope
// allows it.
bool link_opener_takes(std::string_view url);

// For an address the window will not show itself (a top-level navigation
// away from the launcher's page, a new window): what the link opener takes
// goes to the system's default handler (the browser for http and https);
// anything else is dropped. Nobody waits for an answer, so a failure to
// start the handler is only reported on standard error.
void hand_to_link_opener(const std::string& url);

}  // namespace corvelle::shell
