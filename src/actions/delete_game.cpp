// Removes a game's folder, then its registry entry. The folder is only removed
// when the registry's install_dir is exactly the folder the identifier names,
// one level inside the games root: an edited registry or a crafted identifier
// must never turn this into a deletion of something else.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "actions/action_texts.h"
#include "actions/game_actions.h"
#include "actions/game_paths.h"
#include "installer/install_game.h"
#include "library/store.h"
#include "platform/path_compare.h"
#include "platform/remove_tree.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"

namespace corvelle::actions {
namespace {

namespace fs = std::filesystem;
namespace rules = platform::native_rules;

enum class FolderState { Present, Gone };

// The folder itself, not what a link there points to: a link is removed as a
// link, and one pointing nowhere is still something to remove.
Result<FolderState> folder_state(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::exists(status)) return FolderState::Present;
  if (!error || error == std::errc::no_such_file_or_directory ||
      error == std::errc::not_a_directory) {
    return FolderState::Gone;
  }
  return fail(platform::system_error_text(error));
}

Status check_protected(const fs::path& folder) {
  const Result<fs::path> games_root = library::games_root();
  if (!games_root) return fail(games_root.error());
  const Result<fs::path> studio_folder = library::studio_folder();
  if (!studio_folder) return fail(studio_folder.error());

  const std::string folder_text = path_text(folder);
  const std::string root_text = path_text(*games_root);
  if (rules::same_path(folder_text, root_text) ||
      rules::same_path(folder_text, path_text(*studio_folder)) ||
      !rules::directly_inside(folder_text, root_text)) {
    return fail(kProtectedPath);
  }
  return {};
}

Status delete_game_folder(const std::string& game_id, library::Registry& registry) {
  const auto entry = registry.find(game_id);
  if (entry == registry.end()) return fail(kGameNotInstalled);
  const library::InstalledGame game = entry->second;

  const Result<fs::path> games_root = library::games_root();
  if (!games_root) return fail(games_root.error());
  const fs::path expected_folder = *games_root / platform::path_from_utf8(game_id);
  const fs::path install_dir = platform::path_from_utf8(game.install_dir);
  if (!rules::same_path(path_text(install_dir), path_text(expected_folder))) {
    return fail(kUnsafeDeleteBlocked);
  }

  const Result<FolderState> state = folder_state(install_dir);
  if (!state) return fail(state.error());
  if (*state == FolderState::Present) {
    if (Status allowed = check_protected(install_dir); !allowed) return allowed;
    if (Status removed = platform::remove_tree(install_dir); !removed) return removed;
  }
  registry.erase(game_id);
  return {};
}

}  // namespace

// The registry is read and written under the store's lock, so an install that
// finishes meanwhile cannot bring the entry back or lose its own.
// An install of this game that was killed mid-swap is settled first (outside
// the registry lock, which the recovery takes itself), so the folder removed
// below is the one the registry names and no moved-aside copy is left behind.
Status delete_game(const std::string& game_id) {
  if (Status recovered = installer::recover_interrupted(game_id); !recovered) return recovered;
  return library::update_registry(
      [&game_id](library::Registry& registry) { return delete_game_folder(game_id, registry); });
}

}  // namespace corvelle::actions
