#include "platform/restart.h"

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/system_error.h"

extern char** environ;

namespace corvelle::platform {
namespace {

std::filesystem::path read_own_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

// Read while the process starts, before anything can replace the file.
const std::filesystem::path g_own_executable = read_own_executable_path();

}  // namespace

const std::filesystem::path& own_executable_path() { return g_own_executable; }

Status start_own_executable_again() {
  const std::string program = own_executable_path().string();
  if (program.empty()) return fail(system_error_text(ENOENT));
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the new launcher must not share the fate of this one's
  // terminal or process group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  const int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(system_error_text(error));
  return {};
}

}  // namespace corvelle::platform
