#pragma once
// Checks a game folder against its file index: every indexed file must be
// there with its size and CRC-32. Files the release did not write are never
// looked at. Only reads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/file_index.h"

namespace corvelle::integrity {

struct VerifyReport {
  std::size_t checked = 0;
  std::vector<std::string> damaged;  // relative paths with '/', sorted
  std::vector<std::string> missing;  // likewise

  bool all_good() const { return damaged.empty() && missing.empty(); }
};

struct VerifyCounts {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};

// Called on the verifying thread as files and bytes go by.
using VerifyProgress = std::function<void(const VerifyCounts&)>;

enum class FileState { Good, Damaged, Missing };

// One file against its record. A file that is there but cannot be read as
// the release's file (another size, another checksum, a folder in its place,
// unreadable) is damaged.
FileState check_indexed_file(const std::filesystem::path& file, const library::IndexedFile& expected);

// Every indexed file below `game_folder`, in the index's order.
VerifyReport verify_files(const std::filesystem::path& game_folder, const library::FileIndex& index,
                          const VerifyProgress& progress);

}  // namespace corvelle::integrity
