/*
 * Checks who may call which command and which addresses may be opened. Tables of cases run against
 * the launcher's built-in grants and address scope, while smaller tests build their own grant
 * table or scope to show one rule at a time, such as a denial winning over a grant. A refusal is
 * compared by its full text, since that is what the caller receives. The wildcard matcher has a
 * table of its own at the end.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <map>

namespace corvelle::shell {
namespace {

// The fields are the window's label, the web view's label and the origin of the page.
const CallSource kMainLocal{"main", "main", CallOrigin::Local};
const CallSource kOtherWindowLocal{"settings", "settings", CallOrigin::Local};
const CallSource kMainRemote{"main", "main", CallOrigin::Remote};
// A web view labelled "main" inside another window is not the main window.
const CallSource kMainWebviewInOtherWindow{"popup", "main", CallOrigin::Local};

struct PermissionCase {
  const char* name;
  CallSource source;
  const char* refusal;  // nullptr: let through
};

// A name with a colon needs a grant that fits the source, while a name without one needs just a
// local page. Names are compared with case, so "Opener:open_url" finds no grant, and neither does
// a name whose part before or after the colon is empty.
const PermissionCase kPermissionCases[] = {
    // Facility commands the page calls, from the main window's local page.
    {"opener:open_url", kMainLocal, nullptr},
    {"process:restart", kMainLocal, nullptr},
    {"updater:check", kMainLocal, nullptr},
    {"updater:download_and_install", kMainLocal, nullptr},
    {"app:shell_version", kMainLocal, nullptr},
    {"window:title", kMainLocal, nullptr},
    // The same grants, but from elsewhere.
    {"opener:open_url", kOtherWindowLocal, "Command opener:open_url not allowed by ACL"},
    {"opener:open_url", kMainRemote, "Command opener:open_url not allowed by ACL"},
    {"updater:check", kMainWebviewInOtherWindow, "Command updater:check not allowed by ACL"},
    // Not granted, or offered by no facility: refused by the check, never
    // reaching the "not found" answer.
    {"window:set_title", kMainLocal, "Command window:set_title not allowed by ACL"},
    {"webview:create_webview_window", kMainLocal, "Command webview:create_webview_window not allowed by ACL"},
    {"nosuchfacility:do_it", kMainLocal, "Command nosuchfacility:do_it not allowed by ACL"},
    {"opener:", kMainLocal, "Command opener: not allowed by ACL"},
    {":open_url", kMainLocal, "Command :open_url not allowed by ACL"},
    {"Opener:open_url", kMainLocal, "Command Opener:open_url not allowed by ACL"},
    // Launcher commands: any local page, never a remote one.
    {"get_installed_games", kMainLocal, nullptr},
    {"install_game", kOtherWindowLocal, nullptr},
    {"Launch_game", kMainLocal, nullptr},  // declined later as "not found"
    {"get_installed_games", kMainRemote, "Command get_installed_games not allowed by ACL"},
    {"delete_game", kMainRemote, "Command delete_game not allowed by ACL"},
    {"cancel_install", kMainLocal, nullptr},
    {"cancel_install", kMainRemote, "Command cancel_install not allowed by ACL"},
    {"get_running_games", kMainLocal, nullptr},
    {"get_running_games", kMainRemote, "Command get_running_games not allowed by ACL"},
    {"stop_game", kMainLocal, nullptr},
    {"stop_game", kMainRemote, "Command stop_game not allowed by ACL"},
    {"get_play_stats", kMainLocal, nullptr},
    {"get_play_stats", kMainRemote, "Command get_play_stats not allowed by ACL"},
    {"verify_game", kMainLocal, nullptr},
    {"verify_game", kMainRemote, "Command verify_game not allowed by ACL"},
    {"repair_game", kMainLocal, nullptr},
    {"repair_game", kMainRemote, "Command repair_game not allowed by ACL"},
    {"get_disk_usage", kMainLocal, nullptr},
    {"get_disk_usage", kMainRemote, "Command get_disk_usage not allowed by ACL"},
    // Collecting a channel's messages always passes.
    {"bridge:fetch_channel", kMainLocal, nullptr},
    {"bridge:fetch_channel", kMainRemote, nullptr},
};

class CommandPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(CommandPermission, AdmitsOrRefusesWithTheText) {
  const auto& c = GetParam();
  // This overload uses the launcher's own grants; the tests below that resolve a document pass
  // their table as the first argument.
  Status status = check_command_permission(c.name, c.source);
  if (c.refusal == nullptr) {
    EXPECT_TRUE(status.has_value()) << status.error();
  } else {
    // Stops here on an unexpected success, because error() may be read just when there is no
    // value.
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(LauncherCapability, CommandPermission, ::testing::ValuesIn(kPermissionCases));

// Pins the whole grant table, so adding or removing a grant means changing the total and the
// facility's count below. The counts add up to the total: 26 + 4 + 6 + 4 + 5 + 20 + 8 + 1 + 10 + 2
// + 2 + 4 = 92.
TEST(LauncherGrantTable, Holds92CommandsInTheExpectedFacilities) {
  const GrantTable& table = launcher_grant_table();
  EXPECT_EQ(table.grants.size(), 92u);
  std::map<std::string, int> per_facility;
  for (const auto& [name, entries] : table.grants) {
    // Counts by the part before the colon: "opener:open_url" adds one to "opener". A name without
    // a colon would be counted whole and show up as an unexpected key.
    per_facility[name.substr(0, name.find(':'))]++;
    // Fatal, because the checks below read entries[0].
    ASSERT_EQ(entries.size(), 1u) << name;
    EXPECT_EQ(entries[0].window_patterns, std::vector<std::string>{"main"}) << name;
    // With no web view patterns, a grant is decided by the window's label alone. That is why a web
    // view labelled "main" in the window "popup" is refused above.
    EXPECT_TRUE(entries[0].webview_patterns.empty()) << name;
    EXPECT_EQ(entries[0].origin, CallOrigin::Local) << name;
  }
  const std::map<std::string, int> expected = {
      {"window", 26}, {"webview", 4},   {"app", 6},   {"event", 4},  {"image", 5},   {"menu", 20},
      {"path", 8},    {"resources", 1}, {"tray", 10}, {"opener", 2}, {"process", 2}, {"updater", 4},
  };
  // Comparing whole maps also catches a facility that is not listed above.
  EXPECT_EQ(per_facility, expected);
  EXPECT_TRUE(table.denied.empty());
}

TEST(ResolveCapability, ADeniedCommandIsRefusedDespiteItsGrant) {
  // Both commands are granted and one of them is denied as well, so the two checks below differ by
  // the denial alone.
  auto table = resolve_capability(nlohmann::ordered_json::parse(R"({
    "windows": ["main"], "origin": "local",
    "facilities": {"window": ["title", "theme"]},
    "deny": ["window:theme"]})"));
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_TRUE(check_command_permission(*table, "window:title", kMainLocal).has_value());
  EXPECT_EQ(check_command_permission(*table, "window:theme", kMainLocal).error(),
            "Command window:theme not allowed by ACL");
}

TEST(ResolveCapability, WebviewPatternsAdmitAWebviewInAnyWindow) {
  // The window list is empty, so admission can come from the web view pattern alone.
  auto table = resolve_capability(nlohmann::ordered_json::parse(R"({
    "windows": [], "webviews": ["panel-*"], "origin": "local",
    "facilities": {"path": ["join"]}})"));
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_TRUE(
      check_command_permission(*table, "path:join", {"other", "panel-1", CallOrigin::Local}).has_value());
  // The same labels swapped: "panel-1" is now the window, and a web view pattern is not tried
  // against a window's label.
  EXPECT_FALSE(
      check_command_permission(*table, "path:join", {"panel-1", "other", CallOrigin::Local}).has_value());
}

TEST(ResolveCapability, RejectsMalformedDocuments) {
  // Each text is valid JSON, so the refusal has to come from resolve_capability and not from the
  // parser. In order they are a root that is no object, no facilities, a command list given as a
  // string, a facility name holding a colon, an unknown origin and a window list given as a
  // string.
  for (const char* text : {R"([])", R"({"windows": ["main"]})", R"({"facilities": {"window": "title"}})",
                           R"({"facilities": {"a:b": ["c"]}})", R"({"origin": "anywhere", "facilities": {}})",
                           R"({"windows": "main", "facilities": {}})"}) {
    EXPECT_FALSE(resolve_capability(nlohmann::ordered_json::parse(text)).has_value()) << text;
  }
}

struct UrlCase {
  const char* url;
  bool allowed;
};

const UrlCase kUrlCases[] = {
    {"https://store.corvelle.example/games/ember", true},
    {"http://127.0.0.1:8741/shop", true},
    {"mailto:support@corvelle.example", true},
    {"tel:+33123456789", true},
    {"https://", true},
    {"file:///etc/passwd", false},
    {"/home/player/.bashrc", false},
    {"C:\\Windows\\System32\\calc.exe", false},
    {"javascript:alert(1)", false},
    {"ftp://files.corvelle.example/", false},
    {"HTTPS://store.corvelle.example/", false},  // patterns are compared exactly
    {" https://store.corvelle.example/", false},
    {"", false},
};

class UrlScopeCheck : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlScopeCheck, AllowsOnlyTheFourSchemes) {
  const auto& c = GetParam();
  Status status = check_url_scope(c.url);
  if (c.allowed) {
    EXPECT_TRUE(status.has_value()) << status.error();
  } else {
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), std::string("Not allowed to open url ") + c.url);
  }
}

INSTANTIATE_TEST_SUITE_P(OpenerScope, UrlScopeCheck, ::testing::ValuesIn(kUrlCases));

// Shares its suite name with the fixture above but does not use it; the table's cases run under
// the prefix "OpenerScope/".
TEST(UrlScopeCheck, ADenyPatternWinsOverAnAllowPattern) {
  UrlScope scope{{"https://*"}, {"https://*.invalid/*"}};
  EXPECT_TRUE(check_url_scope(scope, "https://corvelle.example/").has_value());
  EXPECT_EQ(check_url_scope(scope, "https://bad.invalid/x").error(),
            "Not allowed to open url https://bad.invalid/x");
}

struct WildcardCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// Some rows fail if a star is settled too early. For "a*bc" against "abcbc", an empty star matches
// "abc" and leaves "bc" over, so the star has to grow to "bc" before the whole text fits.
const WildcardCase kWildcardCases[] = {
    {"main", "main", true},
    {"main", "main2", false},
    {"main", "mai", false},
    {"*", "", true},
    {"a*", "a", true},
    {"*b", "aab", true},
    {"a*b*c", "axxbyyc", true},
    {"a*b*c", "axxbyy", false},
    {"a*bc", "abcbc", true},
    {"**", "anything", true},
    {"http://*", "http:/", false},
    {"*a*a", "aaa", true},
};

TEST(WildcardMatch, StarStandsForAnySequence) {
  for (const auto& c : kWildcardCases) {
    // Not fatal, so one wrong row does not hide the rows after it.
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

}  // namespace
}  // namespace corvelle::shell
