#pragma once
// Which commands the page may call. Launcher commands (no ':' in the name)
// pass from the local origin; facility commands ("<facility>:<command>") need
// a grant for the calling window; everything else is refused with
// "Command <full name> not allowed by ACL".
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace corvelle::shell {

enum class CallOrigin { Local, Remote };

struct CallSource {
  std::string window_label;   // "main"
  std::string webview_label;  // "main"
  CallOrigin origin = CallOrigin::Remote;
};

// The bridge's own command with which the page collects a channel's queued
// messages; it passes the check whatever the caller.
inline constexpr std::string_view kFetchChannelCommand = "bridge:fetch_channel";

// One grant of one facility command. Patterns match labels, "*" standing for
// any sequence of characters.
struct GrantEntry {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  CallOrigin origin = CallOrigin::Local;
};

struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct GrantTable {
  std::string capability;                                 // "launcher"
  std::vector<std::string> facilities;                    // in the capability's order
  std::map<std::string, std::vector<GrantEntry>> grants;  // by full name
  std::set<std::string, std::less<>> denied;              // full names refused outright
  UrlScope opener_scope;
};

// Resolves a capability document (config/capabilities/launcher.json) into
// its grant table.
Result<GrantTable> resolve_capability(const nlohmann::ordered_json& capability);

// The table resolved from the capability compiled into the executable.
const GrantTable& launcher_grant_table();

Status check_command_permission(const GrantTable& table, std::string_view full_name,
                                const CallSource& source);
Status check_command_permission(std::string_view full_name, const CallSource& source);

// "*" stands for any sequence of characters, every other character for itself.
bool wildcard_match(std::string_view pattern, std::string_view text);

// The link opener's URL scope ("mailto:*", "tel:*", "http://*", "https://*").
// Refusal: "Not allowed to open url " + url.
Status check_url_scope(const UrlScope& scope, std::string_view url);
Status check_url_scope(std::string_view url);

}  // namespace corvelle::shell
