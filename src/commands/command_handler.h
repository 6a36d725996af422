#pragma once
// The launcher commands the page may call, their argument decoding and where each
// runs. The window shell and corvelle-cli both call this; neither knows the
// commands themselves.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/call_text.h"
#include "common/event_sink.h"
#include "common/result.h"

namespace corvelle::actions {
class RunningGames;
}

namespace corvelle::commands {

class WorkerPool;

// Called exactly once per accepted call, possibly from a worker thread. The
// answer keeps its members in the order they were added, so a registry record
// reaches the page as version, exe_relative_path, install_dir.
using Reply = std::function<void(Result<nlohmann::ordered_json>)>;

enum class Dispatch { Accepted, NotFound };

// "Command " + name + " not found": the shell's answer to a declined name.
std::string command_not_found_text(std::string_view name);

class CommandHandler {
 public:
  CommandHandler(WorkerPool& pool, EventSink& events);
  ~CommandHandler();

  // True when `name` is one of the launcher commands (exact match).
  static bool is_launcher_command(std::string_view name);

  // Decodes `args` and runs the command. get_installed_games, launch_game,
  // open_game_resources, cancel_install, get_running_games, get_play_stats and
  // get_kept_downloads answer before this returns; install_game, delete_game,
  // stop_game, verify_game, repair_game, get_disk_usage and discard_download
  // run on the worker pool and answer from there.
  Dispatch dispatch(std::string_view name, const nlohmann::json& args, Reply reply);
  // As above, with what reading the call's text noted (repeated members).
  Dispatch dispatch(std::string_view name, const CallArguments& args, Reply reply);

 private:
  WorkerPool& m_pool;
  EventSink& m_events;
  // The games this handler started; they outlive it.
  std::unique_ptr<actions::RunningGames> m_running;
};

}  // namespace corvelle::commands
