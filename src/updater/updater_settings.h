#pragma once
// The self-updater's settings as the build fixes them.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "updater/installer_command_line.h"

namespace corvelle::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public key file
  bool dangerous_insecure_transport_protocol = false;
  std::string current_version;  // "2.0.0"
  std::string product_name = "Corvelle Launcher";
  // How the packaging installed this launcher ("nsis", "msi", ...); empty
  // when it left no record, which makes the kind unknown.
  std::string bundle_type;
  // Windows installer hand-off.
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  // The window shell's clean-up, run just before the installer starts and
  // the launcher ends (Windows); nothing when unset.
  std::function<void()> before_exit;
  // Linux hand-off: the executable to replace; empty means the running one.
  // Tests point it at a scratch file.
  std::filesystem::path executable_path;
};

}  // namespace corvelle::updater
