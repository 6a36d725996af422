#pragma once
// One installed file against its file index record (verify_files in
// release.h checks them all).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/file_index.h"
#include "release/release.h"

namespace corvelle::release {

enum class FileState { Good, Damaged, Missing };

// One file against its record. A file that is there but cannot be read as
// the release's file (another size, another checksum, a folder in its place,
// unreadable) is damaged.
FileState check_indexed_file(const std::filesystem::path& file, const library::IndexedFile& expected);

}  // namespace corvelle::release
