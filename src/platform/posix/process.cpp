// A started program is the grandchild of the launcher: the middle process ends
// at once and is reaped here, so the program is adopted by init (or the nearest
// subreaper), never lingers as our zombie, and outlives the launcher. A pipe
// closed on exec carries the errno of a failed exec back to the caller.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/child_report.h"
#include "platform/system_error.h"

extern char** environ;

namespace corvelle::platform {
namespace {

// Used when PATH is unset, as the C library's own program search does.
constexpr const char* kDefaultSearchPath = "/bin:/usr/bin";

std::vector<std::string> search_path_candidates(const std::string& program_name) {
  if (program_name.find('/') != std::string::npos) return {program_name};
  const char* variable = std::getenv("PATH");
  const std::string search_path = variable != nullptr ? variable : kDefaultSearchPath;
  std::vector<std::string> candidates;
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    std::string folder = search_path.substr(start, end - start);
    if (folder.empty()) folder = ".";
    candidates.push_back(folder + "/" + program_name);
    start = end + 1;
  }
  return candidates;
}

// Runs in the grandchild, after fork: only async-signal-safe calls from here.
[[noreturn]] void exec_first_candidate(const std::vector<const char*>& candidates, char* const* argv,
                                       int pipe_fd) {
  // Ignored signals and the blocked-signal mask survive exec; the program
  // must start with the defaults, as it would from a shell.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &action, nullptr);
  }
  sigset_t empty_mask;
  ::sigemptyset(&empty_mask);
  ::sigprocmask(SIG_SETMASK, &empty_mask, nullptr);
  // The launcher's own descriptors (sockets, files) are not the program's
  // business; only the standard ones are passed on.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

  // The same search order as execvp: a candidate that exists but may not be
  // run is remembered, and reported if nothing later runs.
  int code = ENOENT;
  bool denied = false;
  for (const char* candidate : candidates) {
    ::execve(candidate, argv, environ);
    code = errno;
    if (code == EACCES) {
      denied = true;
      continue;
    }
    const bool try_next =
        code == ENOENT || code == ENOTDIR || code == ESTALE || code == ETIMEDOUT || code == ENODEV;
    if (!try_next) write_errno_and_exit(pipe_fd, code);
  }
  write_errno_and_exit(pipe_fd, denied ? EACCES : code);
}

Status start_detached_candidates(const std::vector<std::string>& candidates, const std::string& program_name,
                                 const std::vector<std::string>& args) {
  // Everything the children need is built before fork: after it, allocation
  // is off limits in a threaded program.
  std::vector<const char*> candidate_texts;
  for (const std::string& candidate : candidates) candidate_texts.push_back(candidate.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return fail(last_system_error_text());

  const pid_t middle = ::fork();
  if (middle < 0) {
    const int code = errno;
    ::close(report_pipe[0]);
    ::close(report_pipe[1]);
    return fail(system_error_text(code));
  }
  if (middle == 0) {
    ::close(report_pipe[0]);
    const pid_t program = ::_Fork();
    if (program < 0) write_errno_and_exit(report_pipe[1], errno);
    if (program == 0) exec_first_candidate(candidate_texts, argv.data(), report_pipe[1]);
    ::_exit(0);
  }

  ::close(report_pipe[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }

  int code = 0;
  std::size_t received = 0;
  char* bytes = reinterpret_cast<char*>(&code);
  while (received < sizeof code) {
    const ssize_t n = ::read(report_pipe[0], bytes + received, sizeof code - received);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  ::close(report_pipe[0]);
  if (received == sizeof code) return fail(system_error_text(code));
  return {};
}

}  // namespace

Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const std::string text = program.string();
  return start_detached_candidates({text}, text, args);
}

Status start_detached_from_path(const std::string& program_name, const std::vector<std::string>& args) {
  return start_detached_candidates(search_path_candidates(program_name), program_name, args);
}

}  // namespace corvelle::platform
