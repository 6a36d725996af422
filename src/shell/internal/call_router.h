#pragma once
// Routes page calls: the permission check decides first, then a launcher
// command goes to the command handler and a facility command to the facility
// that registered it. Toolkit-free, so every backend shares it.
#include "commands/command_handler.h"
#include "commands/facility_registry.h"
#include "shell/window_shell.h"

namespace corvelle::shell {

class CallRouter final : public CallSink {
 public:
  CallRouter(commands::CommandHandler& commands, const commands::FacilityRegistry& facilities)
      : m_commands(commands), m_facilities(facilities) {}

  void handle_call(const PageCall& call, commands::Reply reply) override;

 private:
  commands::CommandHandler& m_commands;
  const commands::FacilityRegistry& m_facilities;
};

}  // namespace corvelle::shell
