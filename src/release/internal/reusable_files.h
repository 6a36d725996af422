#pragma once
// What an update can take from the installed release instead of fetching it:
// a file of the new release whose path, size and CRC-32 equal a file of the
// installed release's index, and whose copy on disk still matches that index
// (a file the player changed is fetched anew), reached without passing a
// link (a link in the game folder is never reused: its entry is fetched).
// Such a file is hard-linked into the new release's staging folder, or
// copied where links are impossible. For the installer's delta updates.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/file_index.h"

namespace corvelle::release {

struct ReleaseFile {
  std::string relative;  // as unpacking names it, slash-separated
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

// For each file of the new release, whether the installed one serves; each
// candidate is read once to check it.
std::vector<bool> installed_files_to_reuse(const std::filesystem::path& game_folder,
                                           const library::FileIndex& installed,
                                           const std::vector<ReleaseFile>& new_files);

// A hard link at `to` (its folders created) to `from`, else a copy. The
// link shares the installed file's permission bits; a release that changed
// them must set them again.
Status link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvelle::release
