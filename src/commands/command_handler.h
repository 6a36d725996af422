#pragma once
// Dispatches the launcher commands the page may call: looks the name up in the
// command table (command_table.h), decodes the arguments and runs the command
// where its row says. The window shell and corvelle-cli both call this;
// neither knows the commands themselves.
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

  // True when `name` names a row of the command table (exact match).
  static bool is_launcher_command(std::string_view name);

  // Decodes `args` and runs the command where its row of the command table
  // says: RunsOn::Caller answers before this returns, RunsOn::Worker runs on
  // the worker pool and answers from there. Any other name is NotFound and
  // never answered.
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
