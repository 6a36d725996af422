/*
 * Picks the data folder from environment variables alone: a non-empty override wins, then
 * XDG_DATA_HOME, then .local/share under HOME, else failure.
 */
#include "platform/app_data.h"

#include <cstdlib>
#include <string>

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
  if (const char* data_dir = std::getenv(kDataFolderOverrideVariable); data_dir && data_dir[0] != '\0') {
    // A relative override is reported, not skipped as a relative XDG_DATA_HOME is, so a mistyped
    // one cannot silently send the data to another folder.
    if (data_dir[0] != '/') return fail(kDataFolderOverrideNotAbsolute + std::string(data_dir));
    return std::filesystem::path(data_dir);
  }
  if (const char* data_home = absolute_env("XDG_DATA_HOME")) return std::filesystem::path(data_home);
  if (const char* home = absolute_env("HOME")) return std::filesystem::path(home) / ".local" / "share";
  return fail(kLocalAppDataNotFound);
}

}  // namespace corvelle::platform
