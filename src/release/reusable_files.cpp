#include "release/internal/reusable_files.h"

#include <map>
#include <system_error>

#include "platform/file_inside.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"
#include "release/internal/verify_files.h"

namespace corvelle::release {

namespace fs = std::filesystem;

std::vector<bool> installed_files_to_reuse(const fs::path& game_folder, const library::FileIndex& installed,
                                           const std::vector<ReleaseFile>& new_files) {
  std::map<std::string, const library::IndexedFile*> by_path;
  for (const auto& file : installed.files) by_path[file.path] = &file;
  std::vector<bool> reuse(new_files.size(), false);
  for (std::size_t i = 0; i < new_files.size(); ++i) {
    const auto& wanted = new_files[i];
    const auto found = by_path.find(wanted.relative);
    if (found == by_path.end() || found->second->size != wanted.size || found->second->crc32 != wanted.crc32)
      continue;
    // A link where the file was (or on the way to it) leads out of the game
    // folder: what it points to is no file of the release, whatever it holds.
    if (!platform::is_plain_file_inside(game_folder, wanted.relative)) continue;
    reuse[i] = check_indexed_file(game_folder / platform::path_from_utf8(wanted.relative), *found->second) ==
               FileState::Good;
  }
  return reuse;
}

Status link_or_copy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) return fail(platform::system_error_text(error));
  fs::create_hard_link(from, to, error);
  if (!error) return {};
  // FAT has no links, and a staging folder on another volume cannot link.
  error.clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

}  // namespace corvelle::release
