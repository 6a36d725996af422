/*
 * Puts the release in place by replacing the executable that the settings name, or the running one
 * when that path is empty.
 */
#include "updater/internal/install_release.h"

#include "updater/self_replace.h"

namespace corvelle::updater {

Status install_release(const UpdaterSettings& settings, const FoundUpdate&,
                       std::span<const std::byte> release) {
  std::filesystem::path target = settings.executable_path;
  if (target.empty()) {
    auto running = TRY(running_executable_path());
    target = running;
  }
  return replace_executable(target, release);
}

}  // namespace corvelle::updater
