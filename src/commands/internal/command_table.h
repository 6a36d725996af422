#pragma once
// The launcher commands, one row each: the name the page calls, what it reads
// from its arguments, where it runs, whether it is refused while its game runs,
// and the work. CommandHandler::dispatch and is_launcher_command both read this
// table; neither lists the commands again.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/event_sink.h"
#include "common/result.h"
#include "installer/install_game.h"

namespace corvelle::actions {
class RunningGames;
}

namespace corvelle::commands {

// What a command reads from the arguments object; anything else in it is ignored.
enum class Takes {
  Nothing,
  GameId,    // "gameId": a string
  Manifest,  // "manifest": an install manifest record
};

enum class RunsOn {
  Caller,  // on the caller's thread, answering before dispatch returns
  Worker,  // posted to the WorkerPool, answering from the worker thread
};

enum class WhileRunning {
  Allowed,
  Refused,  // the game's files would change under the player: "the game is running"
};

// The decoded arguments. `game_id` is the gameId, or the manifest's id.
struct CommandInput {
  std::string game_id;
  std::optional<release::Manifest> manifest;
};

// What the work may use besides its arguments; both outlive every call.
struct CommandContext {
  EventSink& events;
  actions::RunningGames& running;
};

// `may_change` is the running-game guard for Refused commands (already asked
// once before the work starts), empty for the others.
using CommandWork = Result<nlohmann::ordered_json> (*)(const CommandContext& context,
                                                       const CommandInput& input,
                                                       const installer::ChangeGuard& may_change);

struct Command {
  std::string_view name;
  Takes takes;
  RunsOn runs_on;
  WhileRunning while_running;
  CommandWork work;
};

// Every launcher command, in no particular order.
std::span<const Command> command_table();

// The row named exactly `name`, or nullptr.
const Command* find_command(std::string_view name);

}  // namespace corvelle::commands
