#pragma once
// The self-updater as the page sees it:
//   "updater:check" {}                -> null (no update) or
//                                        {"version","currentVersion","date","body"}
//   "updater:download_and_install" {} -> null once the new release is in place;
//       emits "updater-download" events: {"event":"started","contentLength":N|null},
//       {"event":"progress","chunkLength":N}, {"event":"finished"}; and
//       "updater-waiting" {"runningInstalls":N} while it waits for game installs.
// The page then calls "process:restart".
#include "commands/facility_registry.h"
#include "common/event_sink.h"
#include "updater/updater_settings.h"

namespace corvelle::updater {

void add_updater_facility(commands::FacilityRegistry& registry, const UpdaterSettings& settings,
                          EventSink& events);

}  // namespace corvelle::updater
