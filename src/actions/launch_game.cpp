/*
 * Turns a game id into the path of its installed executable through the registry and starts it
 * detached; the lookup is separate so that a caller which starts the game itself gets the same
 * checks and errors.
 */
#include <filesystem>

#include "actions/action_texts.h"
#include "actions/game_actions.h"
#include "actions/internal/game_paths.h"
#include "library/library_texts.h"
#include "library/store.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

namespace corvelle::actions {

Result<std::filesystem::path> launchable_executable(const std::string& game_id) {
  const library::Registry registry = TRY(library::load_registry());
  const auto entry = registry.find(game_id);
  if (entry == registry.end()) return fail(library::kGameNotInstalled);

  const std::filesystem::path executable =
      installed_folder(game_id, entry->second) / platform::path_from_utf8(entry->second.exe_relative_path);
  // Checked before any start so that the answer can name the path; a link pointing nowhere counts
  // as missing.
  if (!path_exists(executable)) return fail(kExecutableNotFound + path_text(executable));
  return executable;
}

Status launch_game(const std::string& game_id) {
  const auto executable = TRY(launchable_executable(game_id));
  // The game runs in the launcher's own working directory, not its folder.
  return platform::start_detached(executable, {});
}

}  // namespace corvelle::actions
