/*
 * Hands an installed game's resources folder to the desktop's file manager, once the registry has
 * given the install folder and the path inside it is known to exist.
 */
#include <filesystem>

#include "actions/action_texts.h"
#include "actions/game_actions.h"
#include "actions/internal/file_manager.h"
#include "actions/internal/game_paths.h"
#include "library/library_texts.h"
#include "library/store.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

namespace corvelle::actions {

Status open_game_resources(const std::string& game_id) {
  const library::Registry registry = TRY(library::load_registry());
  const auto entry = registry.find(game_id);
  if (entry == registry.end()) return fail(library::kGameNotInstalled);

  // A game installed in games/x gives games/x/ressources; the folder is only looked up, not
  // created here.
  const std::filesystem::path resources = installed_folder(game_id, entry->second) / kResourcesFolderName;
  // A file of that name counts: the file manager decides what to show.
  if (!path_exists(resources)) return fail(kResourcesFolderNotFound + path_text(resources));
  return platform::start_detached_from_path(kFileManager, {platform::utf8_from_path(resources)});
}

}  // namespace corvelle::actions
