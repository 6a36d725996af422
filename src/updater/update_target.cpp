/*
 * Describes the machine that an update must fit and derives the platform keys to look up. The
 * running build's operating system is fixed at compile time.
 */
#include "updater/update_target.h"

namespace corvelle::updater {

UpdateTarget windows_target(std::string bundle_type) { return {"windows", "x86_64", std::move(bundle_type)}; }

UpdateTarget linux_target(std::string bundle_type) { return {"linux", "x86_64", std::move(bundle_type)}; }

UpdateTarget running_target(std::string bundle_type) {
#ifdef _WIN32
  return windows_target(std::move(bundle_type));
#else
  return linux_target(std::move(bundle_type));
#endif
}

std::vector<std::string> platform_key_candidates(const UpdateTarget& target) {
  std::string base = target.os + "-" + target.arch;
  if (target.bundle_type.empty()) return {base};
  // The narrower key goes first: linux, x86_64 and deb give linux-x86_64-deb, then linux-x86_64.
  return {base + "-" + target.bundle_type, base};
}

}  // namespace corvelle::updater
