#pragma once
// Puts a verified release in place; one implementation per platform.
#include <cstddef>
#include <span>

#include "common/result.h"
#include "updater/updater.h"

namespace corvelle::updater {

// Linux: replaces the launcher executable and returns; the page restarts it.
// Windows: starts the release's installer and ends the process on success.
Status install_release(const UpdaterSettings& settings, const FoundUpdate& update,
                       std::span<const std::byte> release);

}  // namespace corvelle::updater
