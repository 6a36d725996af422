#pragma once
// Assembles the launcher the way start-up wants it: facilities, a start-up
// step and the command handler are registered first, the configuration
// arrives later, and only then is the application built and run.
#include <functional>
#include <memory>
#include <vector>

#include "commands/command_handler.h"
#include "commands/facility_registry.h"
#include "common/event_sink.h"
#include "common/result.h"
#include "shell/shell_config.h"
#include "shell/window_shell.h"

namespace corvelle::shell {

// What a facility gets when the application starts it.
struct FacilityContext {
  commands::FacilityRegistry& registry;
  const ShellConfig& config;
  EventSink& events;
  WindowShell& shell;
};

using FacilitySetup = std::function<void(FacilityContext&)>;
// Runs once on the event loop's first turn, after the windows exist.
using StartupStep = std::function<Status(WindowShell&)>;
using CommandHandlerSetup = std::function<std::unique_ptr<commands::CommandHandler>(EventSink&)>;

class Application;

class ShellBuilder {
 public:
  ShellBuilder& add_facility(FacilitySetup setup);
  ShellBuilder& set_startup_step(StartupStep step);
  ShellBuilder& set_command_handler(CommandHandlerSetup setup);

  // Creates the platform's window shell and starts the facilities in the
  // order they were added. Fails with the window shell's description.
  Result<std::unique_ptr<Application>> build(ShellConfig config);

 private:
  std::vector<FacilitySetup> m_facilities;
  StartupStep m_startup_step;
  CommandHandlerSetup m_command_handler;
};

class Application {
 public:
  // Runs the event loop. Its first turn creates the configured windows and
  // runs the start-up step; a window that cannot be created ends the loop
  // with that error. Otherwise gives the exit status once the loop ends.
  // A second start, while another launcher runs, gives 0 at once.
  Result<int> run();

  // Closes the windows and their web views once the loop has ended. The
  // commands stay: a worker may still be running one (an install is never
  // awaited), and its events and guards must find what they use until the
  // process ends.
  void close_windows();

  ~Application();

 private:
  friend class ShellBuilder;
  class EventRelay;

  Application();

  ShellConfig m_config;
  std::unique_ptr<EventRelay> m_events;
  std::unique_ptr<commands::CommandHandler> m_commands;
  commands::FacilityRegistry m_facilities;
  std::unique_ptr<CallSink> m_router;
  std::unique_ptr<WindowShell> m_shell;
  StartupStep m_startup_step;
};

}  // namespace corvelle::shell
