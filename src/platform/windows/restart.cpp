/*
 * Captures the path of the running executable during static initialization and later starts that
 * same path as a detached process without arguments.
 */
#include "platform/restart.h"

#include <windows.h>

#include <string>

#include "platform/process.h"

namespace corvelle::platform {
namespace {

std::filesystem::path module_file_name() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated path fills the whole buffer, so only a smaller length proves it complete;
    // otherwise the buffer doubles and the call is repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Read while the process starts, before an installer can move files about.
const std::filesystem::path g_own_executable = module_file_name();

}  // namespace

const std::filesystem::path& own_executable_path() { return g_own_executable; }

Status start_own_executable_again() { return start_detached(own_executable_path(), {}); }

}  // namespace corvelle::platform
