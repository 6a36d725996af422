// Removes a game's folder, then its registry entry. The folder is only removed
// when the registry's install_dir is exactly the folder the identifier names,
// one level inside the games root: an edited registry or a crafted identifier
// must never turn this into a deletion of something else.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "actions/action_texts.h"
#include "actions/game_actions.h"
#include "actions/internal/game_paths.h"
#include "archive/entry_names.h"
#include "installer/install_game.h"
#include "library/file_index.h"
#include "library/library_texts.h"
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
  if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return FolderState::Gone;
  }
  return fail(platform::system_error_text(error));
}

Status check_protected(const fs::path& folder) {
  const fs::path games_root = TRY(library::games_root());
  const fs::path studio_folder = TRY(library::studio_folder());

  const std::string folder_text = path_text(folder);
  const std::string root_text = path_text(games_root);
  if (rules::same_path(folder_text, root_text) || rules::same_path(folder_text, path_text(studio_folder)) ||
      !rules::directly_inside(folder_text, root_text) ||
      // Where installs stage their work; no game's folder, whatever the registry says.
      rules::same_path(folder_text, path_text(games_root / library::kInstallWorkFolderName))) {
    return fail(library::kProtectedPath);
  }
  return {};
}

Status delete_game_folder(const std::string& game_id, library::Registry& registry) {
  const auto entry = registry.find(game_id);
  if (entry == registry.end()) return fail(library::kGameNotInstalled);
  const library::InstalledGame game = entry->second;

  const fs::path games_root = TRY(library::games_root());
  const fs::path expected_folder = games_root / platform::path_from_utf8(game_id);
  if (!rules::same_path(game.install_dir, path_text(expected_folder))) return fail(kUnsafeDeleteBlocked);
  // The same folder by the comparison's rules; the expected path is the one
  // that exists where install_dir's text stands in for bytes with no
  // Unicode form.
  const fs::path install_dir = installed_folder(game_id, game);

  const FolderState state = TRY(folder_state(install_dir));
  if (state == FolderState::Present) {
    if (Status allowed = check_protected(install_dir); !allowed) return allowed;
    if (Status removed = platform::remove_tree(install_dir); !removed) return removed;
  }
  if (Status removed = library::remove_file_index(game_id); !removed) return removed;
  registry.erase(game_id);
  return {};
}

}  // namespace

// Nothing is created or locked for a game that is not installed: the answer
// comes from reading alone. Otherwise an install of this game, in this
// process or another one, ends first, and one that was killed mid-swap is
// settled (outside the registry lock, which the recovery takes itself), so
// the folder removed is the one the registry names and no moved-aside copy
// stays behind. The registry is then read and written under the store's
// lock, so an install that finishes meanwhile cannot bring the entry back or
// lose its own. A partial download kept for a resume goes last, with the game.
Status delete_game(const std::string& game_id, const installer::ChangeGuard& may_change) {
  // On Windows "x." or "x " would remove the folder of game "x", and a
  // device name is no folder at all: such an identifier never names its own.
  if (archive::platform_alters_name(game_id)) return fail(library::kProtectedPath);
  const library::Registry registry = TRY(library::load_registry());
  if (registry.count(game_id) == 0 && !installer::has_interrupted_install(game_id))
    return fail(library::kGameNotInstalled);
  return installer::settle_then(game_id, [&]() -> Status {
    // Asked again once an install of the game has ended: the game may have
    // started while this delete waited for it.
    if (may_change) TRY(may_change());
    TRY(library::update_registry(
        [&game_id](library::Registry& entries) { return delete_game_folder(game_id, entries); }));
    // A paused update's partial download belongs to the game that is gone.
    installer::discard_partial_download(game_id);
    return {};
  });
}

Status delete_game(const std::string& game_id) { return delete_game(game_id, {}); }

}  // namespace corvelle::actions
