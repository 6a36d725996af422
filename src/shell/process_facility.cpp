#include "shell/process_facility.h"

#include "platform/restart.h"

namespace corvelle::shell {

void add_process_facility(commands::FacilityRegistry& registry, WindowShell& shell) {
  registry.add(commands::facility_full_name("process", "restart"),
               [&shell](const nlohmann::json&, commands::Reply reply) {
                 // Started before this one ends, so a failure can still be
                 // reported to the page instead of leaving the player with no launcher.
                 if (auto started = shell.start_successor(platform::start_own_executable_again); !started) {
                   reply(fail(started.error()));
                   return;
                 }
                 reply(nlohmann::json(nullptr));
                 shell.quit(0);
               });
  registry.add(commands::facility_full_name("process", "exit"),
               [&shell](const nlohmann::json& args, commands::Reply reply) {
                 int code = 0;
                 if (args.is_object() && args.contains("code") && args["code"].is_number_integer()) {
                   code = args["code"].get<int>();
                 }
                 reply(nlohmann::json(nullptr));
                 shell.quit(code);
               });
}

}  // namespace corvelle::shell
