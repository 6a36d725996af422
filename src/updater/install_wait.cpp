#include "updater/internal/install_wait.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "installer/install_game.h"

namespace corvelle::updater {

void wait_for_running_installs(EventSink& events) {
  int reported = 0;
  // The installer offers a counter, not a notification, so poll it; installs
  // take seconds to minutes, a tenth of a second is no delay worth noticing.
  for (int running = installer::running_install_count(); running > 0;
       running = installer::running_install_count()) {
    if (running != reported) {
      events.emit(kWaitingEvent, {{"runningInstalls", running}});
      reported = running;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace corvelle::updater
