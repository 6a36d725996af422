// Corvelle Launcher: one window hosting the launcher's page, with the command
// bridge between the page and the native side.
//
// Environment, for tests and headless runs only (none is set for players):
//   CORVELLE_AUTOMATION=1   let WebKitWebDriver drive the window
//   CORVELLE_SCREENSHOT=P   save a PNG of the page to P once it has loaded
//                           (CORVELLE_SCREENSHOT_DELAY_MS, CORVELLE_EXIT_AFTER_SCREENSHOT=1)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands/command_handler.h"
#include "commands/worker_pool.h"
#include "platform/restart.h"
#include "shell/opener_facility.h"
#include "shell/process_facility.h"
#include "shell/shell_builder.h"
#include "shell/shell_config.h"
#include "shell/updater_facility.h"
#include "updater/installer_kind.h"

namespace {

using namespace corvelle;

constexpr std::size_t kCommandWorkerThreads = 2;
constexpr const char* kMainWindow = "main";
constexpr const char* kRunFailed = "running the application failed: ";
constexpr const char* kSetupFailed = "setting up the application failed: ";

[[noreturn]] void end_process(int status) {
  // A game install still running on a worker thread is abandoned with the
  // process rather than awaited; the window is already gone.
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(101);
}

updater::UpdaterSettings updater_settings(const shell::ShellConfig& config, shell::WindowShell& shell) {
  updater::UpdaterSettings settings;
  settings.endpoints = config.updater.endpoints;
  settings.pubkey = config.updater.pubkey;
  settings.dangerous_insecure_transport_protocol = config.updater.dangerous_insecure_transport_protocol;
  settings.current_version = config.version;
  settings.product_name = config.product_name;
  settings.bundle_type = updater::recorded_installer_kind(platform::own_executable_path().parent_path());
  settings.before_exit = [&shell] { shell.clean_up_before_exit(); };
  return settings;
}

}  // namespace

int main() {
  // Lives until the process ends: an install in progress is never joined.
  auto* workers = new commands::WorkerPool(kCommandWorkerThreads);

  shell::ShellBuilder builder;
  builder.add_facility([](shell::FacilityContext& context) { shell::add_opener_facility(context.registry); })
      .add_facility([](shell::FacilityContext& context) {
        shell::add_updater_facility(context.registry, updater_settings(context.config, context.shell),
                                    context.events);
      })
      .add_facility([](shell::FacilityContext& context) {
        shell::add_process_facility(context.registry, context.shell);
      });

  builder.set_startup_step([](shell::WindowShell& shell) -> Status {
    // Maximised once more now that the window exists: some window managers
    // drop the request made before the window is mapped. The outcome does
    // not matter either way.
    if (shell.has_window(kMainWindow)) (void)shell.maximize(kMainWindow);
    return {};
  });

  builder.set_command_handler(
      [workers](EventSink& events) { return std::make_unique<commands::CommandHandler>(*workers, events); });

  shell::ShellConfig config = shell::build_shell_config_or_exit();

  auto app = builder.build(std::move(config));
  if (!app) fatal(kRunFailed + app.error());

  auto status = (*app)->run();
  if (!status) fatal(kSetupFailed + status.error());
  (*app)->close_windows();
  end_process(*status);
}
