#pragma once
// POSIX only: permission bits bind an ordinary user, never root, and there is
// no such user switch on Windows.
#include <functional>
#include <string>

namespace corvelle::testing {

// Runs `body` in a child process that, when we are root, has dropped to the
// unprivileged user "nobody", so that file permissions apply to it. Returns
// the text `body` gave back. Folders it writes to must be open to all
// (TempFolderAccess::AllUsers).
std::string run_unprivileged(const std::function<std::string()>& body);

}  // namespace corvelle::testing
