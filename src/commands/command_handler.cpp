#include "commands/command_handler.h"

#include <exception>

#include "actions/action_texts.h"
#include "actions/running_games.h"
#include "commands/arguments.h"
#include "commands/internal/command_table.h"
#include "commands/worker_pool.h"

namespace corvelle::commands {

namespace {

constexpr std::string_view kGameIdKey = "gameId";
constexpr std::string_view kManifestKey = "manifest";

using Answer = Result<nlohmann::ordered_json>;

// The reply is owed exactly once even when a step throws (out of memory, a
// library's exception); its text then becomes the answer.
void run_guarded(const Reply& reply, const std::function<Answer()>& work) {
  Answer answer = fail("unexpected failure");
  try {
    answer = work();
  } catch (const std::exception& error) {
    answer = fail(error.what());
  } catch (...) {
  }
  reply(std::move(answer));
}

Result<CommandInput> decode(const Command& command, const CallArguments& call) {
  CommandInput input;
  switch (command.takes) {
    case Takes::Nothing:
      break;
    case Takes::GameId:
      input.game_id = TRY(decode_string_argument(call.value, command.name, kGameIdKey));
      break;
    case Takes::Manifest:
      input.manifest = TRY(decode_manifest_argument(call, command.name, kManifestKey));
      input.game_id = input.manifest->id;
      break;
  }
  return input;
}

// Asked when the work starts and again right before it changes anything: the
// game may have been started meanwhile.
installer::ChangeGuard unless_running(const actions::RunningGames& running, const std::string& game_id) {
  return [&running, game_id]() -> Status {
    if (running.is_running(game_id)) return fail(actions::kGameIsRunning);
    return {};
  };
}

// Decoding, then the running-game guard, then the work, on the thread the
// command runs on.
Answer run(const Command& command, const CallArguments& call, const CommandContext& context) {
  auto input = TRY(decode(command, call));
  installer::ChangeGuard may_change;
  if (command.while_running == WhileRunning::Refused) {
    may_change = unless_running(context.running, input.game_id);
    TRY(may_change());
  }
  return command.work(context, input, may_change);
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

CommandHandler::CommandHandler(WorkerPool& pool, EventSink& events)
    : m_pool(pool), m_events(events), m_running(std::make_unique<actions::RunningGames>(events)) {}

CommandHandler::~CommandHandler() = default;

bool CommandHandler::is_launcher_command(std::string_view name) { return find_command(name) != nullptr; }

Dispatch CommandHandler::dispatch(std::string_view name, const nlohmann::json& args, Reply reply) {
  return dispatch(name, CallArguments{args, {}, {}}, std::move(reply));
}

Dispatch CommandHandler::dispatch(std::string_view name, const CallArguments& call, Reply reply) {
  const Command* command = find_command(name);
  if (command == nullptr) return Dispatch::NotFound;
  // What was cut from the arguments was never seen: no command runs on a part of them.
  if (auto refused = nested_too_deep_error(call, name)) {
    reply(fail(std::move(*refused)));
    return Dispatch::Accepted;
  }
  const CommandContext context{m_events, *m_running};
  if (command->runs_on == RunsOn::Caller) {
    run_guarded(reply, [&] { return run(*command, call, context); });
  } else {
    m_pool.post([command, call, reply = std::move(reply), context] {
      run_guarded(reply, [&] { return run(*command, call, context); });
    });
  }
  return Dispatch::Accepted;
}

}  // namespace corvelle::commands
