#include "updater/updater_facility.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "updater/updater.h"

namespace corvelle::updater {
namespace {

constexpr const char* kNoUpdateFound = "No update was found to download and install";
constexpr const char* kAlreadyInstalling = "The update is already being downloaded and installed";

// Shared with the worker threads, which may outlive the registration call.
struct FacilityState {
  explicit FacilityState(const UpdaterSettings& settings, EventSink& sink)
      : updater(settings), events(sink) {}
  Updater updater;
  EventSink& events;
  std::mutex mutex;
  std::optional<FoundUpdate> found;  // kept from check to download_and_install
  bool installing = false;
};

void run_check(const std::shared_ptr<FacilityState>& state, const commands::Reply& reply) {
  auto result = state->updater.check();
  if (!result) {
    reply(fail(result.error()));
    return;
  }
  nlohmann::json answer = nullptr;
  if (*result) answer = found_update_to_json(**result, state->updater.settings().current_version);
  {
    std::lock_guard lock(state->mutex);
    state->found = std::move(*result);
  }
  reply(std::move(answer));
}

void run_download_and_install(const std::shared_ptr<FacilityState>& state, const commands::Reply& reply) {
  std::optional<FoundUpdate> update;
  {
    std::lock_guard lock(state->mutex);
    if (state->installing) {
      reply(fail(kAlreadyInstalling));
      return;
    }
    if (!state->found) {
      reply(fail(kNoUpdateFound));
      return;
    }
    update = state->found;
    state->installing = true;
  }
  Status installed = state->updater.download_and_install(*update, state->events);
  {
    std::lock_guard lock(state->mutex);
    state->installing = false;
    // Once in place, the same release must not be installed twice.
    if (installed) state->found.reset();
  }
  if (!installed) {
    reply(fail(installed.error()));
    return;
  }
  reply(nlohmann::json(nullptr));
}

}  // namespace

void add_updater_facility(commands::FacilityRegistry& registry, const UpdaterSettings& settings,
                          EventSink& events) {
  auto state = std::make_shared<FacilityState>(settings, events);
  // Both operations block on the network, so each call gets its own thread
  // and replies from there; the shell marshals the reply.
  registry.add(commands::facility_full_name("updater", "check"),
               [state](const nlohmann::json&, commands::Reply reply) {
                 std::thread([state, reply = std::move(reply)] { run_check(state, reply); }).detach();
               });
  registry.add(
      commands::facility_full_name("updater", "download_and_install"),
      [state](const nlohmann::json&, commands::Reply reply) {
        std::thread([state, reply = std::move(reply)] { run_download_and_install(state, reply); }).detach();
      });
}

}  // namespace corvelle::updater
