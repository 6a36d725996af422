/*
 * Gives tests a folder of their own that is deleted on destruction, whole-file read and write
 * helpers, and a way to run code without root's rights. The last forks a child, drops its
 * privileges if it has root's, runs the body there and carries the returned string back through a
 * pipe.
 */
#include "temp_folder.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvelle::testing {

TempFolder::TempFolder() {
  std::string pattern = "/tmp/corvelle-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
  // Open to the unprivileged child of run_unprivileged as well.
  std::filesystem::permissions(m_path, std::filesystem::perms::all);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Permissions left by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(
           m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions through a link would alter its target, perhaps outside this folder. A
    // real folder gets its owner's rights back before the iterator steps into it on the next
    // increment.
    if (!it->is_symlink()) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(m_path, ignored);
}

std::string run_unprivileged(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    constexpr uid_t kNobody = 65534;
    // Groups go before the user, since after setuid the process may no longer change them.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    const std::string result = body();
    if (::write(pipe_fds[1], result.data(), result.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The pipe is drained before waitpid. Otherwise a child whose result exceeds the pipe's buffer
  // would block in write while the parent waited for it to exit.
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

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace corvelle::testing
