#pragma once
// What the update document's platform keys and the endpoint placeholders
// describe: the operating system, the machine architecture and, when the
// packaging recorded it, how this launcher was installed.
#include <string>
#include <vector>

namespace corvelle::updater {

struct UpdateTarget {
  std::string os;           // "windows", "linux"
  std::string arch;         // "x86_64"
  std::string bundle_type;  // "nsis", "msi", ...; empty when unknown
};

UpdateTarget windows_target(std::string bundle_type);
UpdateTarget linux_target(std::string bundle_type);
// The target of the running build.
UpdateTarget running_target(std::string bundle_type);

// "os-arch-kind" (only when the kind is known), then "os-arch".
std::vector<std::string> platform_key_candidates(const UpdateTarget& target);

}  // namespace corvelle::updater
