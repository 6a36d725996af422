#pragma once
// What the window shell may know of the installs the commands started,
// without reaching into the installer itself.

namespace corvelle::commands {

// Whether a game install is running in this process right now (closing the
// window then asks the page first).
bool installs_running();

}  // namespace corvelle::commands
