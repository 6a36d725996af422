#include "shell/shell_builder.h"

#include <mutex>

#include "shell/internal/call_router.h"

namespace corvelle::shell {

// The command handler and the facilities exist before the window shell does,
// yet their events must reach the page; this hands them on once it exists.
// Commands on worker threads send events through it too; once the windows
// close, their events go nowhere: an emit in progress ends before the shell
// goes, and later ones find no shell.
class Application::EventRelay final : public EventSink {
 public:
  void attach(WindowShell& shell) {
    std::lock_guard lock(m_mutex);
    m_shell = &shell;
  }
  void detach() {
    std::lock_guard lock(m_mutex);
    m_shell = nullptr;
  }
  void emit(std::string_view event_name, const nlohmann::json& payload) override {
    std::lock_guard lock(m_mutex);
    if (m_shell != nullptr) m_shell->emit(event_name, payload);
  }

 private:
  std::mutex m_mutex;
  WindowShell* m_shell = nullptr;
};

Application::Application() : m_events(std::make_unique<EventRelay>()) {}
Application::~Application() { close_windows(); }

void Application::close_windows() {
  m_events->detach();
  m_shell.reset();
}

ShellBuilder& ShellBuilder::add_facility(FacilitySetup setup) {
  m_facilities.push_back(std::move(setup));
  return *this;
}

ShellBuilder& ShellBuilder::set_startup_step(StartupStep step) {
  m_startup_step = std::move(step);
  return *this;
}

ShellBuilder& ShellBuilder::set_command_handler(CommandHandlerSetup setup) {
  m_command_handler = std::move(setup);
  return *this;
}

Result<std::unique_ptr<Application>> ShellBuilder::build(ShellConfig config) {
  std::unique_ptr<Application> app(new Application());
  app->m_config = std::move(config);
  app->m_startup_step = m_startup_step;
  app->m_commands = m_command_handler(*app->m_events);
  app->m_router = std::make_unique<CallRouter>(*app->m_commands, app->m_facilities);
  auto shell = TRY(create_platform_window_shell(app->m_config, *app->m_router));
  app->m_shell = std::move(shell);
  app->m_events->attach(*app->m_shell);
  for (const FacilitySetup& setup : m_facilities) {
    FacilityContext context{app->m_facilities, app->m_config, *app->m_events, *app->m_shell};
    setup(context);
  }
  return app;
}

Result<int> Application::run() {
  // The running launcher has been asked to show its window instead.
  if (!m_shell->is_running_instance()) return 0;
  Status setup;
  const int status = m_shell->run([this, &setup] {
    for (const WindowConfig& window : m_config.windows) {
      if (!window.create) continue;
      setup = m_shell->create_window(window);
      if (!setup) {
        m_shell->quit(1);
        return;
      }
    }
    if (m_startup_step) (void)m_startup_step(*m_shell);
  });
  if (!setup) return fail(setup.error());
  return status;
}

}  // namespace corvelle::shell
