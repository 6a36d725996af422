#pragma once
// corvelle-cli running one install_game in a process of its own, so that a
// test can kill it mid-way with SIGKILL as a crash or a power cut would. Its
// output goes to /dev/null. POSIX only.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <string>

extern char** environ;

namespace corvelle::installer::testing {

// The process id, or -1 when it could not be started.
inline pid_t spawn_cli_install(const nlohmann::json& manifest) {
  const std::string args = nlohmann::json{{"manifest", manifest}}.dump();
  const char* argv[] = {CORVELLE_CLI, "invoke", "install_game", args.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, CORVELLE_CLI, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The wait status.
inline int wait_for_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

inline void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace corvelle::installer::testing
