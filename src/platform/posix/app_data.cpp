#include "platform/app_data.h"

#include <cstdlib>

namespace corvelle::platform {

namespace {

// An empty or relative value is ignored, as the XDG base-directory rules ask.
const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return nullptr;
  return value;
}

}  // namespace

Result<std::filesystem::path> local_app_data_folder() {
  if (const char* data_home = absolute_env("XDG_DATA_HOME")) return std::filesystem::path(data_home);
  if (const char* home = absolute_env("HOME")) return std::filesystem::path(home) / ".local" / "share";
  return fail(kLocalAppDataNotFound);
}

}  // namespace corvelle::platform
