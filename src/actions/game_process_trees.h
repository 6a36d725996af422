#pragma once
// A started game and every process it starts, followed until the last one
// ends: a start program that launches the real game and exits at once must
// not make the game look finished. The platform code behind this interface
// only starts, signals and watches; what a game's session means is
// running_games' business.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/result.h"

namespace corvelle::actions {

using TreeId = std::uint64_t;

enum class StopManner { Polite, Forced };

class GameProcessTrees {
 public:
  // Called on the watcher's own thread once the last process of a tree ended.
  using TreeEnded = std::function<void(TreeId)>;

  virtual ~GameProcessTrees() = default;

  // Nothing where this platform cannot follow a game's processes yet; games
  // are then started untracked, as before.
  static std::unique_ptr<GameProcessTrees> create(TreeEnded on_ended);

  // Starts `program` with no arguments, the launcher's working directory and
  // environment. The game outlives the launcher. Fails with the system's
  // error text when the program cannot be started.
  virtual Result<TreeId> start(const std::filesystem::path& program) = 0;

  // Asks every process of the tree to end (Polite), or ends them (Forced).
  virtual void stop(TreeId tree, StopManner manner) = 0;
};

}  // namespace corvelle::actions
