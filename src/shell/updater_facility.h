#pragma once
// The self-updater as a facility of the page:
//   "updater:check" {}                -> null (no update) or
//                                        {"version","currentVersion","date","body"}
//   "updater:download_and_install" {} -> null once the new release is in place;
//       emits "updater-download" and "updater-waiting" events (updater/page_updater.h).
// The page then calls "process:restart".
#include "commands/facility_registry.h"
#include "common/event_sink.h"
#include "updater/updater_settings.h"

namespace corvelle::shell {

void add_updater_facility(commands::FacilityRegistry& registry, const updater::UpdaterSettings& settings,
                          EventSink& events);

}  // namespace corvelle::shell
