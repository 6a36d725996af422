#pragma once
// A self-update never cuts a game install short: the hand-off waits until no
// install_game is running, telling the page how many it waits for.
#include "common/event_sink.h"

namespace corvelle::updater {

inline constexpr const char* kWaitingEvent = "updater-waiting";

void wait_for_running_installs(EventSink& events);

}  // namespace corvelle::updater
