#pragma once
// The process restarter: "process:restart" {} starts the launcher again and
// ends this one; "process:exit" {"code"?: integer} ends it with that status
// (0 when absent). Both end the event loop first, so the web view's profile
// is written out before the process goes.
#include "commands/facility_registry.h"
#include "shell/window_shell.h"

namespace corvelle::shell {

void add_process_facility(commands::FacilityRegistry& registry, WindowShell& shell);

}  // namespace corvelle::shell
