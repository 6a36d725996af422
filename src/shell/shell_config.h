#pragma once
// The compiled-in shell configuration: identity, the one window, and the
// self-updater's settings. Built once at start, never changed.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvelle::shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool resizable = true;
  // ...the remaining window settings live in shell_config.cpp
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public key file
  bool dangerous_insecure_transport_protocol = false;
};

struct ShellConfig {
  std::string product_name;     // "Corvelle Launcher"
  std::string executable_name;  // "CorvelleLauncher"
  std::string version;          // "2.0.0"
  std::string identifier;       // "com.corvelle.launcher"
  std::string catalogue_base_url;
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
};

ShellConfig build_shell_config();

// The whole record as JSON, for `corvelle-cli config`.
nlohmann::ordered_json shell_config_to_json(const ShellConfig& config);

}  // namespace corvelle::shell
