/*
 * Decides whether a caller may run a command and whether the opener may open a URL.
 * resolve_capability turns a capability document into a GrantTable, and launcher_grant_table does
 * this once for the embedded document and keeps the result until the process ends. The checks that
 * take no table or scope use that shared one. Command names are looked up exactly, while window
 * labels, webview labels and URLs go through wildcard_match. Whatever no rule admits is refused.
 */
#include "shell/permissions.h"

#include <algorithm>

#include "shell/internal/embedded_config.h"

namespace corvelle::shell {
namespace {

constexpr std::string_view kNotAllowedPrefix = "Command ";
constexpr std::string_view kNotAllowedSuffix = " not allowed by ACL";
constexpr std::string_view kUrlNotAllowedPrefix = "Not allowed to open url ";

bool is_launcher_command_name(std::string_view name) { return name.find(':') == std::string_view::npos; }

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return wildcard_match(pattern, label); });
}

// The origin must be equal, and then one matching label is enough, webview or window. An entry
// whose two pattern lists are both empty admits nobody.
bool entry_admits(const GrantEntry& entry, const CallSource& source) {
  if (entry.origin != source.origin) return false;
  return any_pattern_matches(entry.webview_patterns, source.webview_label) ||
         any_pattern_matches(entry.window_patterns, source.window_label);
}

Result<std::vector<std::string>> read_string_list(const nlohmann::ordered_json& object, const char* key) {
  std::vector<std::string> list;
  auto it = object.find(key);
  if (it == object.end()) return list;
  if (!it->is_array()) return fail(std::string("capability: \"") + key + "\" is not a list");
  for (const auto& item : *it) {
    if (!item.is_string()) return fail(std::string("capability: \"") + key + "\" holds a non-text entry");
    list.push_back(item.get<std::string>());
  }
  return list;
}

// "Command " + full_name + " not allowed by ACL"
std::string command_not_allowed_text(std::string_view full_name) {
  std::string text(kNotAllowedPrefix);
  text += full_name;
  text += kNotAllowedSuffix;
  return text;
}
}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Greedy match with one backtrack point: the last '*' seen.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even where
    // the text holds a '*' too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The star takes one more character and matching resumes after it. With "a*c" on "abcc" the
      // first 'c' ends the pattern too early, so the star grows to "bc" and the last 'c' matches.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<GrantTable> resolve_capability(const nlohmann::ordered_json& capability) {
  if (!capability.is_object()) return fail("capability: not a JSON object");
  GrantTable table;
  // The default serves only an absent key. A value of another type makes nlohmann throw, which
  // parse_shell_config turns into an error.
  table.capability = capability.value("identifier", "");

  GrantEntry entry;
  auto windows = TRY(read_string_list(capability, "windows"));
  auto webviews = TRY(read_string_list(capability, "webviews"));
  entry.window_patterns = std::move(windows);
  entry.webview_patterns = std::move(webviews);
  std::string origin = capability.value("origin", "local");
  if (origin == "local") {
    entry.origin = CallOrigin::Local;
  } else if (origin == "remote") {
    entry.origin = CallOrigin::Remote;
  } else {
    return fail("capability: unknown origin \"" + origin + "\"");
  }

  auto facilities = capability.find("facilities");
  if (facilities == capability.end() || !facilities->is_object())
    return fail("capability: \"facilities\" is missing or not an object");
  for (const auto& [facility, commands] : facilities->items()) {
    // The grant key is "facility:command", so a colon in the facility name would blur where the
    // command begins.
    if (facility.empty() || facility.find(':') != std::string::npos)
      return fail("capability: invalid facility name \"" + facility + "\"");
    if (!commands.is_array()) return fail("capability: facility \"" + facility + "\" is not a list");
    table.facilities.push_back(facility);
    for (const auto& command : commands) {
      if (!command.is_string() || command.get<std::string>().empty())
        return fail("capability: facility \"" + facility + "\" holds an invalid command");
      // Each command gets its own copy of the one entry, since windows, webviews and origin apply
      // to the whole document.
      table.grants[facility + ":" + command.get<std::string>()].push_back(entry);
    }
  }

  auto denied = TRY(read_string_list(capability, "deny"));
  table.denied.insert(denied.begin(), denied.end());

  // Without an opener scope the allow list stays empty, and check_url_scope then refuses every
  // URL.
  if (auto scopes = capability.find("scopes"); scopes != capability.end() && scopes->contains("opener")) {
    const auto& opener = (*scopes)["opener"];
    auto allow = TRY(read_string_list(opener, "allow"));
    auto deny = TRY(read_string_list(opener, "deny"));
    table.opener_scope.allow = std::move(allow);
    table.opener_scope.deny = std::move(deny);
  }
  return table;
}

const GrantTable& launcher_grant_table() {
  // The capability was checked when the build compiled it in; should it still
  // not resolve, an empty table refuses every facility command.
  static const GrantTable table = [] {
    // With exceptions off, a syntax error yields a discarded value. That is not an object, so
    // resolve_capability refuses it.
    auto json = nlohmann::ordered_json::parse(embedded_capability_json(), nullptr, false);
    auto resolved = resolve_capability(json);
    return resolved ? std::move(*resolved) : GrantTable{};
  }();
  return table;
}

// The order of the tests is part of the rule. Launcher names are settled by origin alone, the
// channel fetch passes before the deny list is read, and a denied name is refused even if it has a
// grant.
Status check_command_permission(const GrantTable& table, std::string_view full_name,
                                const CallSource& source) {
  if (is_launcher_command_name(full_name)) {
    if (source.origin == CallOrigin::Local) return {};
    return fail(command_not_allowed_text(full_name));
  }
  if (full_name == kFetchChannelCommand) return {};
  if (table.denied.contains(full_name)) return fail(command_not_allowed_text(full_name));
  auto grants = table.grants.find(std::string(full_name));
  if (grants == table.grants.end()) return fail(command_not_allowed_text(full_name));
  for (const auto& entry : grants->second) {
    if (entry_admits(entry, source)) return {};
  }
  return fail(command_not_allowed_text(full_name));
}

Status check_command_permission(std::string_view full_name, const CallSource& source) {
  return check_command_permission(launcher_grant_table(), full_name, source);
}

Status check_url_scope(const UrlScope& scope, std::string_view url) {
  // Deny wins over allow, and an empty allow list matches nothing.
  bool allowed = any_pattern_matches(scope.allow, url) && !any_pattern_matches(scope.deny, url);
  if (allowed) return {};
  return fail(std::string(kUrlNotAllowedPrefix) + std::string(url));
}

Status check_url_scope(std::string_view url) {
  return check_url_scope(launcher_grant_table().opener_scope, url);
}

}  // namespace corvelle::shell
