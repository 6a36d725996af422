#include "commands/internal/command_table.h"

#include <algorithm>
#include <array>

#include "actions/game_actions.h"
#include "actions/play_stats.h"
#include "actions/running_games.h"
#include "installer/install_pause.h"
#include "installer/kept_downloads.h"
#include "integrity/disk_usage.h"
#include "integrity/repair_game.h"
#include "integrity/verify_game.h"
#include "library/store.h"

namespace corvelle::commands {

namespace {

using Answer = Result<nlohmann::ordered_json>;
using installer::ChangeGuard;

Answer null_or_error(const Status& status) {
  if (!status) return fail(status.error());
  return nlohmann::ordered_json(nullptr);
}

Answer get_installed_games(const CommandContext&, const CommandInput&, const ChangeGuard&) {
  auto registry = TRY(library::load_registry());
  return library::registry_to_json(registry);
}

Answer install_game(const CommandContext& context, const CommandInput& input, const ChangeGuard& may_change) {
  return null_or_error(installer::install_game(*input.manifest, context.events, may_change));
}

Answer launch_game(const CommandContext& context, const CommandInput& input, const ChangeGuard&) {
  return null_or_error(context.running.launch(input.game_id));
}

Answer delete_game(const CommandContext&, const CommandInput& input, const ChangeGuard& may_change) {
  return null_or_error(actions::delete_game(input.game_id, may_change));
}

Answer open_game_resources(const CommandContext&, const CommandInput& input, const ChangeGuard&) {
  return null_or_error(actions::open_game_resources(input.game_id));
}

Answer cancel_install(const CommandContext&, const CommandInput& input, const ChangeGuard&) {
  return null_or_error(installer::pause_install(input.game_id));
}

Answer get_kept_downloads(const CommandContext&, const CommandInput&, const ChangeGuard&) {
  return installer::kept_downloads();
}

Answer discard_download(const CommandContext&, const CommandInput& input, const ChangeGuard&) {
  return null_or_error(installer::discard_download(input.game_id));
}

Answer get_running_games(const CommandContext& context, const CommandInput&, const ChangeGuard&) {
  return context.running.running();
}

Answer stop_game(const CommandContext& context, const CommandInput& input, const ChangeGuard&) {
  return null_or_error(context.running.stop(input.game_id));
}

Answer get_play_stats(const CommandContext&, const CommandInput&, const ChangeGuard&) {
  return actions::load_play_stats();
}

Answer verify_game(const CommandContext& context, const CommandInput& input, const ChangeGuard&) {
  return integrity::verify_game(input.game_id, context.events);
}

Answer repair_game(const CommandContext& context, const CommandInput& input, const ChangeGuard& may_change) {
  return null_or_error(integrity::repair_game(*input.manifest, context.events, may_change));
}

Answer get_disk_usage(const CommandContext&, const CommandInput& input, const ChangeGuard&) {
  return integrity::disk_usage(input.game_id);
}

using enum Takes;
using enum RunsOn;
using enum WhileRunning;

// Work that may take long never runs on the caller's thread, which is the
// window's event loop. Replacing or removing a running game's files breaks it
// under the player (and on Windows stops half way on its locked files);
// verifying only reads, so a running game may be verified.
constexpr std::array kCommands{
    Command{"get_installed_games", Nothing, Caller, Allowed, &get_installed_games},
    Command{"install_game", Manifest, Worker, Refused, &install_game},
    Command{"launch_game", GameId, Caller, Allowed, &launch_game},
    // A large game folder takes long to remove.
    Command{"delete_game", GameId, Worker, Refused, &delete_game},
    Command{"open_game_resources", GameId, Caller, Allowed, &open_game_resources},
    // Answered at once: the install it pauses answers its own call.
    Command{"cancel_install", GameId, Caller, Allowed, &cancel_install},
    Command{"get_kept_downloads", Nothing, Caller, Allowed, &get_kept_downloads},
    // Waits for any other process's work on the game.
    Command{"discard_download", GameId, Worker, Allowed, &discard_download},
    Command{"get_running_games", Nothing, Caller, Allowed, &get_running_games},
    // Up to the grace time and more.
    Command{"stop_game", GameId, Worker, Allowed, &stop_game},
    Command{"get_play_stats", Nothing, Caller, Allowed, &get_play_stats},
    // Reads every file of the game.
    Command{"verify_game", GameId, Worker, Allowed, &verify_game},
    Command{"repair_game", Manifest, Worker, Refused, &repair_game},
    // A walk of the whole game folder.
    Command{"get_disk_usage", GameId, Worker, Allowed, &get_disk_usage},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

const Command* find_command(std::string_view name) {
  auto it = std::ranges::find(kCommands, name, &Command::name);
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace corvelle::commands
