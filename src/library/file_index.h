#pragma once
// What an installed release wrote: one record per file, kept beside the
// registry in <studio>/Index/<id>.json so that the files can later be checked
// and the damaged ones fetched again. installed.json knows nothing of it; a
// game installed by an earlier launcher simply has none.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvelle::library {

inline constexpr const char* kFileIndexFolderName = "Index";

struct IndexedFile {
  std::string path;  // relative to the game folder, slash-separated
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;

  bool operator==(const IndexedFile&) const = default;
};

struct FileIndex {
  // The archive's top folder that unpacking dropped, so that an entry of
  // the same archive can be matched to its file again.
  std::optional<std::string> top_folder;
  std::vector<IndexedFile> files;  // sorted by path, one record per path

  bool operator==(const FileIndex&) const = default;
};

// <studio>/Index/<id>.json; touches nothing.
Result<std::filesystem::path> file_index_path(const std::string& game_id);

// The game's index; nothing when it has none (or the identifier cannot name
// a game). A file that is not an index of ours is an error.
Result<std::optional<FileIndex>> load_file_index(const std::string& game_id);

// Written whole to a temporary file, flushed and renamed into place, as the
// registry is: a crash leaves the old index or the new one.
Status save_file_index(const std::string& game_id, const FileIndex& index);

// No index afterwards; a missing one is no error.
Status remove_file_index(const std::string& game_id);

// The index's text and back (tested directly; the store uses them).
std::string format_file_index(const FileIndex& index);
Result<FileIndex> parse_file_index(std::string_view text);

}  // namespace corvelle::library
