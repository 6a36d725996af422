#pragma once
// Starting and ending a peer server (a Linux program) from a test, one
// implementation per platform: posix/ spawns it; windows/ is the Windows
// build under Wine, which starts a Linux program from CreateProcess but
// keeps no handle to it, so the process is followed by its id in /proc.
#include <filesystem>
#include <string>
#include <vector>

namespace corvelle::testing::peer_process {

// Where a server's folder goes, as this process names it, and the same
// place as the server names it.
std::filesystem::path folder_base();
std::string unix_path(const std::filesystem::path& path);

// Whether the Linux program at `unix_executable` is there.
bool installed(const std::string& unix_executable);

// Starts `argv` (argv[0] the program, every path in its Unix form) with no
// input and both outputs to `output` (Unix form); `folder` is the server's
// folder as this process names it. Gives the process id, or -1.
long start(const std::vector<std::string>& argv, const std::string& output,
           const std::filesystem::path& folder);
// Whether the process still runs (a process that ended is never counted).
bool running(long id);
// Asks it to end (SIGTERM) and waits until it has.
void stop(long id);

}  // namespace corvelle::testing::peer_process
