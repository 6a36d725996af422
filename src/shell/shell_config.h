#pragma once
// The compiled-in shell configuration: identity, the one window, the page's
// security settings and the self-updater's settings. It is made at build time
// from config/shell.json and config/capabilities/launcher.json, built once at
// start and never changed.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/permissions.h"
#include "shell/semantic_version.h"

namespace corvelle::shell {

// Every window setting the shell knows. An unset optional or a false flag is
// the shell's neutral value: its own behaviour applies.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title;
  int width = 0;  // logical pixels of the content area
  int height = 0;
  bool maximized = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool drag_drop_enabled = true;
  bool allow_link_preview = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool prevent_overflow = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;  // unset: follow the system theme
  std::optional<std::string> title_bar_style;
  nlohmann::json traffic_light_position;  // null when unset
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> user_agent;
  nlohmann::json window_effects;  // null when unset
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;  // unset: the web view's release default
  std::optional<std::string> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  nlohmann::json data_store_identifier;  // null when unset
  std::optional<std::string> scroll_bar_style;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;  // unset: no policy header, no nonces
  bool freeze_prototype = false;
  bool local_file_access = false;
  std::vector<std::string> local_file_allowed_paths;
  nlohmann::json isolation;  // null: calls go straight to the bridge
  nlohmann::json headers = nlohmann::json::object();
  std::vector<std::string> capabilities;  // empty: the launcher capability applies
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  nlohmann::json windows;  // null: the self-updater's own defaults
};

struct ShellConfig {
  std::string product_name;     // "Corvelle Launcher"
  std::string executable_name;  // "CorvelleLauncher"
  std::string version;          // "2.0.0"
  SemanticVersion semantic_version;
  std::string identifier;  // "com.corvelle.launcher"; names the web view's profile folder
  std::string authors;
  std::string description;
  std::string catalogue_base_url;  // "http://127.0.0.1:8741", no trailing slash
  std::string icon;                // packaging icon file
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  UpdaterConfig updater;
  GrantTable grants;
};

// Parses the configuration compiled into the executable. Fails only if the
// build produced an unreadable record.
Result<ShellConfig> build_shell_config();

// The same, from the texts of config/shell.json and the launcher capability.
Result<ShellConfig> parse_shell_config(std::string_view shell_json, std::string_view capability_json);

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it. The error is either kConfigThreadFailedText or the build's
// own failure.
Result<ShellConfig> build_shell_config_on_config_thread();

inline constexpr std::string_view kConfigThreadFailedText = "unable to create thread with 8MiB stack";

// For main(): the configuration, or the start-up failure written to stderr
// as one line and the process ended with status 101.
ShellConfig build_shell_config_or_exit();

// The whole record as JSON, for `corvelle-cli config`.
nlohmann::ordered_json shell_config_to_json(const ShellConfig& config);

}  // namespace corvelle::shell
