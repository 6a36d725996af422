// Not yet on Windows (a job object with a completion port is the way there):
// games start untracked, as before.
#include "actions/game_process_trees.h"

namespace corvelle::actions {

std::unique_ptr<GameProcessTrees> GameProcessTrees::create(TreeEnded) { return nullptr; }

}  // namespace corvelle::actions
