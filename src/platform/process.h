#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvelle::platform {

// Starts `program` with `args`, the launcher's working directory and
// environment, and forgets it: nothing waits for it, it never becomes a zombie
// and it outlives the launcher. Fails with the system's error text.
Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Starts a program found on the search path (PATH / the usual Windows search),
// otherwise like start_detached.
Status start_detached_from_path(const std::string& program_name, const std::vector<std::string>& args);

}  // namespace corvelle::platform
