#pragma once
// The `windows` part of the self-updater's settings block: how the Windows
// installer is run. Absent or null leaves the defaults (passive, no extra
// arguments); unknown keys are ignored.
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "updater/updater_settings.h"

namespace corvelle::updater {

Status read_windows_settings(const nlohmann::json& windows, UpdaterSettings& settings);

}  // namespace corvelle::updater
