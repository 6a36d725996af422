#pragma once
// The link opener: "opener:open_url" for the page's shop and community
// buttons, and the click handler put into the page so that links meant for a
// new window open in the default browser instead.
#include <string_view>

#include "commands/facility_registry.h"

namespace corvelle::shell {

// Adds "opener:open_url" ({"url": "..."} -> null, or "Not allowed to open url <url>").
void add_opener_facility(commands::FacilityRegistry& registry);

// JavaScript run in the page at document start.
std::string_view link_click_handler_script();

}  // namespace corvelle::shell
