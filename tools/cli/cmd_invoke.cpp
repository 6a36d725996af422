// corvelle-cli invoke NAME [ARGS_JSON]: one call to the command handler the
// page reaches, answered on stdout as the page would receive it.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/subcommand.h"
#include "commands/command_handler.h"
#include "commands/worker_pool.h"

namespace {

constexpr int kExitAnswered = 0;
constexpr int kExitCommandFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kWorkerThreads = 2;

template <class Json>
std::string compact(const Json& value) {
  // An indent of -1 keeps the value on one line, and the replace handler puts U+FFFD in place of
  // invalid UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Installer progress as JSON lines on stderr, for scripts that ask for it.
class StderrEventSink final : public corvelle::EventSink {
 public:
  void emit(std::string_view event_name, const nlohmann::json& payload) override {
    // The newline is joined on before the single locked write, so events emitted from several
    // threads cannot mix within a line.
    const std::string line = compact(nlohmann::json{{"event", event_name}, {"payload", payload}}) + "\n";
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), stderr);
  }

 private:
  std::mutex m_mutex;
};

bool events_requested() {
  const char* flag = std::getenv("CORVELLE_CLI_EVENTS");
  // Only the exact text "1" turns events on; "true" or an empty value leaves them off.
  return flag != nullptr && std::string(flag) == "1";
}

// A failed command still answers on stdout, as a JSON string; only the exit status of 1 tells it
// from a success.
int print_error(const std::string& text) {
  std::printf("%s\n", compact(nlohmann::json(text)).c_str());
  return kExitCommandFailed;
}

int run_invoke(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fputs("usage: corvelle-cli invoke NAME [ARGS_JSON]\n", stderr);
    return kExitUsage;
  }
  const std::string& name = args[0];
  auto call_args = corvelle::commands::read_call_text(args.size() == 2 ? args[1] : std::string("{}"));
  if (!call_args) {
    std::fprintf(stderr, "corvelle-cli invoke: ARGS_JSON is not valid JSON: %s\n", call_args.error().c_str());
    return kExitUsage;
  }

  StderrEventSink printed_events;
  corvelle::NullEventSink dropped_events;
  corvelle::EventSink& events = events_requested() ? static_cast<corvelle::EventSink&>(printed_events)
                                                   : static_cast<corvelle::EventSink&>(dropped_events);
  // The promise and both sinks are declared outside the block below, so they outlive the pool and
  // handler that refer to them.
  std::promise<corvelle::Result<nlohmann::ordered_json>> answer_promise;
  auto answer_future = answer_promise.get_future();
  // Only a placeholder, replaced once the future delivers.
  corvelle::Result<nlohmann::ordered_json> answer = corvelle::fail("");
  {
    corvelle::commands::WorkerPool pool(kWorkerThreads);
    corvelle::commands::CommandHandler handler(pool, events);
    const auto dispatched = handler.dispatch(
        name, *call_args, [&answer_promise](auto result) { answer_promise.set_value(std::move(result)); });
    // An unknown name has to return before the wait below, which ends only when the callback has
    // set the promise.
    if (dispatched == corvelle::commands::Dispatch::NotFound) {
      return print_error(corvelle::commands::command_not_found_text(name));
    }
    answer = answer_future.get();
  }
  if (!answer) return print_error(answer.error());
  std::printf("%s\n", compact(*answer).c_str());
  return kExitAnswered;
}

const corvelle::cli::RegisterSubcommand kRegisterInvoke("invoke", "invoke NAME [ARGS_JSON]", run_invoke);

}  // namespace
