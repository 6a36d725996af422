#include "commands/command_handler.h"

#include <exception>

#include "actions/action_texts.h"
#include "actions/game_actions.h"
#include "actions/play_stats.h"
#include "actions/running_games.h"
#include "commands/arguments.h"
#include "commands/worker_pool.h"
#include "installer/install_game.h"
#include "installer/install_pause.h"
#include "installer/kept_downloads.h"
#include "integrity/disk_usage.h"
#include "integrity/repair_game.h"
#include "integrity/verify_game.h"
#include "library/store.h"

namespace corvelle::commands {

namespace {

constexpr std::string_view kGetInstalledGames = "get_installed_games";
constexpr std::string_view kInstallGame = "install_game";
constexpr std::string_view kLaunchGame = "launch_game";
constexpr std::string_view kDeleteGame = "delete_game";
constexpr std::string_view kOpenGameResources = "open_game_resources";
constexpr std::string_view kCancelInstall = "cancel_install";
constexpr std::string_view kGetKeptDownloads = "get_kept_downloads";
constexpr std::string_view kDiscardDownload = "discard_download";
constexpr std::string_view kGetRunningGames = "get_running_games";
constexpr std::string_view kStopGame = "stop_game";
constexpr std::string_view kGetPlayStats = "get_play_stats";
constexpr std::string_view kVerifyGame = "verify_game";
constexpr std::string_view kRepairGame = "repair_game";
constexpr std::string_view kGetDiskUsage = "get_disk_usage";
constexpr std::string_view kGameIdKey = "gameId";
constexpr std::string_view kManifestKey = "manifest";

Result<nlohmann::ordered_json> null_or_error(const Status& status) {
  if (!status) return fail(status.error());
  return nlohmann::ordered_json(nullptr);
}

// The reply is owed exactly once even when a step throws (out of memory, a
// library's exception); its text then becomes the answer.
void run_guarded(const Reply& reply, const std::function<Result<nlohmann::ordered_json>()>& work) {
  Result<nlohmann::ordered_json> answer = fail("unexpected failure");
  try {
    answer = work();
  } catch (const std::exception& error) {
    answer = fail(error.what());
  } catch (...) {
  }
  reply(std::move(answer));
}

// Replacing or removing a running game's files breaks it under the player
// (and on Windows stops half way on its locked files). Asked when the work
// starts and again right before it changes anything: the game may have been
// started meanwhile.
installer::ChangeGuard unless_running(const actions::RunningGames& running, const std::string& game_id) {
  return [&running, game_id]() -> Status {
    if (running.is_running(game_id)) return fail(actions::kGameIsRunning);
    return {};
  };
}

Result<nlohmann::ordered_json> run_game_action(std::string_view command, const nlohmann::json& args,
                                               Status (*action)(const std::string&)) {
  auto game_id = TRY(decode_string_argument(args, command, kGameIdKey));
  return null_or_error(action(game_id));
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

CommandHandler::CommandHandler(WorkerPool& pool, EventSink& events)
    : m_pool(pool), m_events(events), m_running(std::make_unique<actions::RunningGames>(events)) {}

CommandHandler::~CommandHandler() = default;

bool CommandHandler::is_launcher_command(std::string_view name) {
  return name == kGetInstalledGames || name == kInstallGame || name == kLaunchGame || name == kDeleteGame ||
         name == kOpenGameResources || name == kCancelInstall || name == kGetRunningGames ||
         name == kStopGame || name == kGetPlayStats || name == kVerifyGame || name == kRepairGame ||
         name == kGetDiskUsage || name == kGetKeptDownloads || name == kDiscardDownload;
}

Dispatch CommandHandler::dispatch(std::string_view name, const nlohmann::json& args, Reply reply) {
  return dispatch(name, CallArguments{args, {}, {}}, std::move(reply));
}

Dispatch CommandHandler::dispatch(std::string_view name, const CallArguments& call, Reply reply) {
  const nlohmann::json& args = call.value;
  // What was cut from the arguments was never seen: no command runs on a part of them.
  if (is_launcher_command(name)) {
    if (auto refused = nested_too_deep_error(call, name)) {
      reply(fail(std::move(*refused)));
      return Dispatch::Accepted;
    }
  }
  if (name == kGetInstalledGames) {
    run_guarded(reply, []() -> Result<nlohmann::ordered_json> {
      auto registry = TRY(library::load_registry());
      return library::registry_to_json(registry);
    });
    return Dispatch::Accepted;
  }
  if (name == kInstallGame) {
    m_pool.post([call, reply = std::move(reply), &events = m_events, &running = *m_running] {
      run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
        auto manifest = decode_manifest_argument(call, kInstallGame, kManifestKey);
        if (!manifest) return fail(manifest.error());
        const auto may_change = unless_running(running, manifest->id);
        TRY(may_change());
        return null_or_error(installer::install_game(*manifest, events, may_change));
      });
    });
    return Dispatch::Accepted;
  }
  if (name == kDeleteGame) {
    // A large game folder takes long to remove; the window must not wait on it.
    m_pool.post([args, reply = std::move(reply), &running = *m_running] {
      run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
        auto game_id = TRY(decode_string_argument(args, kDeleteGame, kGameIdKey));
        const auto may_change = unless_running(running, game_id);
        TRY(may_change());
        return null_or_error(actions::delete_game(game_id, may_change));
      });
    });
    return Dispatch::Accepted;
  }
  if (name == kVerifyGame) {
    // Reads every file of the game: never on the window's thread. Verifying
    // only reads, so a running game may be verified.
    m_pool.post([args, reply = std::move(reply), &events = m_events] {
      run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
        auto game_id = TRY(decode_string_argument(args, kVerifyGame, kGameIdKey));
        return integrity::verify_game(game_id, events);
      });
    });
    return Dispatch::Accepted;
  }
  if (name == kGetDiskUsage) {
    // A walk of the whole game folder: never on the window's thread.
    m_pool.post([args, reply = std::move(reply)] {
      run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
        auto game_id = TRY(decode_string_argument(args, kGetDiskUsage, kGameIdKey));
        return integrity::disk_usage(game_id);
      });
    });
    return Dispatch::Accepted;
  }
  if (name == kRepairGame) {
    m_pool.post([call, reply = std::move(reply), &events = m_events, &running = *m_running] {
      run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
        auto manifest = decode_manifest_argument(call, kRepairGame, kManifestKey);
        if (!manifest) return fail(manifest.error());
        const auto may_change = unless_running(running, manifest->id);
        TRY(may_change());
        return null_or_error(integrity::repair_game(*manifest, events, may_change));
      });
    });
    return Dispatch::Accepted;
  }
  if (name == kLaunchGame) {
    run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
      auto game_id = TRY(decode_string_argument(args, kLaunchGame, kGameIdKey));
      return null_or_error(m_running->launch(game_id));
    });
    return Dispatch::Accepted;
  }
  if (name == kGetRunningGames) {
    run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> { return m_running->running(); });
    return Dispatch::Accepted;
  }
  if (name == kStopGame) {
    // Up to the grace time and more: never on the window's thread.
    m_pool.post([args, reply = std::move(reply), &running = *m_running] {
      run_guarded(reply, [&]() -> Result<nlohmann::ordered_json> {
        auto game_id = TRY(decode_string_argument(args, kStopGame, kGameIdKey));
        return null_or_error(running.stop(game_id));
      });
    });
    return Dispatch::Accepted;
  }
  if (name == kGetPlayStats) {
    run_guarded(reply, [&] { return actions::load_play_stats(); });
    return Dispatch::Accepted;
  }
  if (name == kOpenGameResources) {
    run_guarded(reply,
                [&] { return run_game_action(kOpenGameResources, args, &actions::open_game_resources); });
    return Dispatch::Accepted;
  }
  if (name == kCancelInstall) {
    // Answered at once: the install it pauses answers its own call.
    run_guarded(reply, [&] { return run_game_action(kCancelInstall, args, &installer::pause_install); });
    return Dispatch::Accepted;
  }
  if (name == kGetKeptDownloads) {
    run_guarded(reply, [] { return installer::kept_downloads(); });
    return Dispatch::Accepted;
  }
  if (name == kDiscardDownload) {
    // Waits for any other process's work on the game: never on the window's thread.
    m_pool.post([args, reply = std::move(reply)] {
      run_guarded(reply,
                  [&] { return run_game_action(kDiscardDownload, args, &installer::discard_download); });
    });
    return Dispatch::Accepted;
  }
  return Dispatch::NotFound;
}

}  // namespace corvelle::commands
