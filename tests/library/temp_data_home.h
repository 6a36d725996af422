#pragma once
// The shared test support under the names the library, commands and cli
// tests use.
#include <filesystem>
#include <fstream>
#include <string>

#include "support/data_folder.h"
#include "support/files.h"
#include "support/scoped_env.h"

namespace corvelle::testing {

using TempDataHome = TempDataFolder;

inline std::string read_bytes(const std::filesystem::path& path) { return read_file(path); }

}  // namespace corvelle::testing
