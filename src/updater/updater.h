#pragma once
// The self-updater's two operations, independent of how they are called
// (facility command, corvelle-cli, tests).
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "common/event_sink.h"
#include "common/result.h"
#include "updater/installer_kind.h"
#include "updater/update_document.h"
#include "updater/update_target.h"
#include "updater/updater_settings.h"

namespace corvelle::updater {

inline constexpr const char* kNoEndpoints = "The updater has no endpoint configured";
inline constexpr const char* kNoPubkey = "The updater has no public key configured";
inline constexpr const char* kLeftToPackageManager =
    "This launcher was installed by a package: the package manager updates it";

struct FoundUpdate {
  UpdateDocument document;
  PlatformEntry entry;  // empty when the package manager updates the launcher
  UpdateHandling handling = UpdateHandling::SelfUpdate;
};

// {"version","currentVersion","date","body"} as the page receives it, and
// "packageManager": true when the page should only tell the player.
nlohmann::json found_update_to_json(const FoundUpdate& update, const std::string& current_version);

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);
  Updater(UpdaterSettings settings, UpdateTarget target);

  // A strictly newer release with the entry for this platform, or nullopt.
  Result<std::optional<FoundUpdate>> check() const;

  // Downloads, verifies, waits for running game installs, then puts the
  // release in place (Linux) or starts its installer and ends (Windows).
  // Refused for a launcher that its package manager updates.
  Status download_and_install(const FoundUpdate& update, EventSink& events) const;

  const UpdaterSettings& settings() const { return m_settings; }

 private:
  Status check_settings() const;
  Result<std::optional<FoundUpdate>> check_endpoint(const std::string& endpoint) const;

  UpdaterSettings m_settings;
  UpdateTarget m_target;
};

}  // namespace corvelle::updater
