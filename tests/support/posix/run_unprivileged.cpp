/*
 * Forks a child to run the function and carries its text back through a pipe; failures are
 * returned as texts too.
 */
#include "support/posix/run_unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvelle::testing {

std::string run_unprivileged(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    constexpr uid_t kNobody = 65534;
    // setuid comes last, because without root the groups could no longer be changed.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    const std::string result = body();
    if (::write(pipe_fds[1], result.data(), result.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The pipe is drained before waitpid: a child with more text than the pipe holds would otherwise
  // block in write and never exit.
  std::string result;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "unprivileged child failed";
  return result;
}

}  // namespace corvelle::testing
