#pragma once
// Starting the launcher again, for the process restarter (after a self-update
// the page asks for a restart).
#include <filesystem>

#include "common/result.h"

namespace corvelle::platform {

// The file this process was started from, as it was named at start. After a
// self-update has renamed a new executable over it, this path names the new
// release, whereas /proc/self/exe would still run the replaced one.
const std::filesystem::path& own_executable_path();

// Starts own_executable_path() again with no arguments and this process's
// environment, detached from it. Fails with the system's error text.
Status start_own_executable_again();

}  // namespace corvelle::platform
