#include "shell/updater_facility.h"

#include <memory>
#include <thread>

#include "updater/page_updater.h"

namespace corvelle::shell {

void add_updater_facility(commands::FacilityRegistry& registry, const updater::UpdaterSettings& settings,
                          EventSink& events) {
  // Shared with the worker threads, which may outlive the registration call.
  auto updater = std::make_shared<updater::PageUpdater>(settings);
  // Both operations block on the network, so each call gets its own thread
  // and replies from there; the shell marshals the reply.
  registry.add(commands::facility_full_name("updater", "check"),
               [updater](const nlohmann::json&, commands::Reply reply) {
                 std::thread([updater, reply = std::move(reply)] {
                   auto found = updater->check();
                   if (!found) {
                     reply(fail(found.error()));
                     return;
                   }
                   reply(std::move(*found));
                 }).detach();
               });
  registry.add(commands::facility_full_name("updater", "download_and_install"),
               [updater, &events](const nlohmann::json&, commands::Reply reply) {
                 std::thread([updater, &events, reply = std::move(reply)] {
                   Status installed = updater->download_and_install(events);
                   if (!installed) {
                     reply(fail(installed.error()));
                     return;
                   }
                   reply(nlohmann::json(nullptr));
                 }).detach();
               });
}

}  // namespace corvelle::shell
