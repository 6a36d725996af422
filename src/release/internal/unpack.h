#pragma once
// The two passes over a game archive: the first finds the top folder and
// checks that every entry can be opened, the second writes the entries below
// a destination folder, spread over the machine's cores.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_archive.h"
#include "common/result.h"

namespace corvelle::release {

struct FolderTarget {
  std::string relative;  // below the destination, slash-separated
  std::optional<std::uint32_t> unix_mode;
};

struct FileTarget {
  std::size_t entry = 0;
  std::string relative;
  std::uint64_t size = 0;   // declared uncompressed size
  std::uint32_t crc32 = 0;  // declared, and checked as it is written
  std::optional<std::uint32_t> unix_mode;
  // A later entry writes the same target, so this one is only read through
  // (its checksum still counts) and never written.
  bool superseded = false;
};

struct UnpackPlan {
  std::optional<std::string> top_folder;
  std::vector<FolderTarget> folders;  // central-directory order
  std::vector<FileTarget> files;      // central-directory order
  std::size_t entry_count = 0;
  std::uint64_t bytes_to_write = 0;  // sum of the declared sizes written
};

// Called with (entries done, entries total); may be called from any thread.
using EntryProgress = std::function<void(std::size_t, std::size_t)>;

// "invalid Zip archive: Entries "A" and "B" name the same file": two entries
// whose names differ land on one file of the game folder.
std::string names_one_file_text(std::string_view earlier, std::string_view later);

// First pass: opens every entry's local header (an encrypted, unsupported or
// damaged entry fails here, before anything is written), finds the top folder
// and decides each entry's target and whether it is skipped. Two names for one
// file are refused (names_one_file_text).
Result<UnpackPlan> plan_unpack(archive::ZipArchive& archive, const EntryProgress& progress);

// The first pass from the central directory alone, before the entries' data
// is at hand: the local headers are checked as each entry is read.
Result<UnpackPlan> plan_unpack_from_directory(const archive::ZipDirectory& directory);

// Writes one file of the plan below `destination` (or only reads a
// superseded one through, for its checksum).
Status write_file_target(archive::ZipArchive& archive, const FileTarget& file,
                         const std::filesystem::path& destination);

// Second pass: folders first, in order, then the files on one thread per core,
// each thread with its own reader of `archive_file`. `archive` (already open
// on that file) serves the first thread. The first failure in central-
// directory order is the one reported.
Status unpack(const std::filesystem::path& archive_file, archive::ZipArchive& archive, const UnpackPlan& plan,
              const std::filesystem::path& destination, const EntryProgress& progress);

// The executable's path relative to the game folder (normalised, top folder
// removed); empty when nothing is left of it.
std::string executable_relative_path(const std::string& exe, const std::optional<std::string>& top_folder);

// A release planned (and, once fetched, unpacked in staging): what the first
// pass found and where its executable is.
struct PlannedRelease {
  UnpackPlan plan;
  std::string exe_relative;
};

}  // namespace corvelle::release
