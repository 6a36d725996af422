/*
 * Runs the server as a direct child of the test process, which is why waitpid can both watch it
 * and collect it. An id from start() stays good until running() answers false or stop() returns;
 * after either, the child has been reaped and the system may reuse the number.
 */
#include "support/peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvelle::testing::peer_process {

std::filesystem::path folder_base() { return std::filesystem::temp_directory_path(); }

std::string unix_path(const std::filesystem::path& path) { return path.string(); }

bool installed(const std::string& unix_executable) { return access(unix_executable.c_str(), X_OK) == 0; }

long start(const std::vector<std::string>& argv, const std::string& output, const std::filesystem::path&) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn; the list must end in a null pointer.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Actions run in the order added, so standard output already points at the file when standard
  // error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

bool running(long id) {
  int status = 0;
  // With WNOHANG, 0 means the child exists and has not changed state.
  return waitpid(static_cast<pid_t>(id), &status, WNOHANG) == 0;
}

void stop(long id) {
  kill(static_cast<pid_t>(id), SIGTERM);
  int status = 0;
  waitpid(static_cast<pid_t>(id), &status, 0);
}

}  // namespace corvelle::testing::peer_process
