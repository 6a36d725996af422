#include "shell/internal/call_router.h"

#include "commands/arguments.h"

namespace corvelle::shell {

void CallRouter::handle_call(const PageCall& call, commands::Reply reply) {
  const CallSource source{call.window_label, call.window_label, call.origin};
  if (auto allowed = check_command_permission(call.name, source); !allowed) {
    reply(fail(allowed.error()));
    return;
  }
  if (call.name.find(':') == std::string::npos) {
    // The handler only answers names it accepts; a declined name is answered
    // here, so the reply must outlive the dispatch call.
    auto shared_reply = std::make_shared<commands::Reply>(std::move(reply));
    auto forward = [shared_reply](Result<nlohmann::ordered_json> answer) {
      (*shared_reply)(std::move(answer));
    };
    const commands::CallArguments args{call.args, call.repeated_in_args, call.containers_in_args};
    if (m_commands.dispatch(call.name, args, forward) == commands::Dispatch::NotFound) {
      (*shared_reply)(fail(commands::command_not_found_text(call.name)));
    }
    return;
  }
  // A name the grant table admits but no facility here offers (the grants
  // cover more commands than the launcher implements).
  const commands::FacilityHandler* facility = m_facilities.find(call.name);
  if (facility == nullptr) {
    reply(fail(commands::command_not_found_text(call.name)));
    return;
  }
  // The cut is told by the containers alone.
  if (auto refused = commands::nested_too_deep_error({nullptr, {}, call.containers_in_args}, call.name)) {
    reply(fail(std::move(*refused)));
    return;
  }
  (*facility)(call.args, std::move(reply));
}

}  // namespace corvelle::shell
