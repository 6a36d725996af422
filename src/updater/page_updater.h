#pragma once
// The self-updater as the page drives it: a check that keeps the release it
// found, then the download and install of exactly that release. Safe to call
// from several threads; the shell's "updater:" facility calls it from its own.
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/event_sink.h"
#include "common/result.h"
#include "updater/updater.h"
#include "updater/updater_settings.h"

namespace corvelle::updater {

inline constexpr const char* kNoUpdateFound = "No update was found to download and install";
inline constexpr const char* kAlreadyInstalling = "The update is already being downloaded and installed";

class PageUpdater {
 public:
  explicit PageUpdater(const UpdaterSettings& settings) : m_updater(settings) {}

  // null when there is no update, else {"version","currentVersion","date","body"}.
  Result<nlohmann::json> check();

  // Emits "updater-download" events {"event":"started","contentLength":N|null},
  // {"event":"progress","chunkLength":N}, {"event":"finished"}, and
  // "updater-waiting" {"runningInstalls":N} while game installs run.
  // Refused before a check found a release and while an install runs.
  Status download_and_install(EventSink& events);

 private:
  Updater m_updater;
  std::mutex m_mutex;
  std::optional<FoundUpdate> m_found;  // kept from check to download_and_install
  bool m_installing = false;
};

}  // namespace corvelle::updater
