/*
 * Turns the installer's count of running installs into a yes or no.
 */
#include "commands/install_activity.h"

#include "installer/install_game.h"

namespace corvelle::commands {

bool installs_running() { return installer::running_install_count() > 0; }

}  // namespace corvelle::commands
