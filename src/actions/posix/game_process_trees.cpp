// Each game runs under a keeper: a forked copy of the launcher that makes
// itself the child subreaper of the game's tree, so every process the game
// leaves behind (a start program's real game, a double-forked helper) is
// re-parented to the keeper instead of init. The keeper reaps them and ends
// when the last one has ended; its end closes a pipe that the launcher's one
// watcher thread polls. The launcher itself never becomes a subreaper nor
// reaps with waitpid(-1): the web view's own helper processes are its
// children too, and their exit statuses belong to the toolkit.
// If the launcher dies first, the keeper (adopted by init) goes on keeping
// the game, which runs on.
#include "actions/game_process_trees.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/child_report.h"
#include "platform/system_error.h"

extern char** environ;

namespace corvelle::actions {
namespace {

namespace fs = std::filesystem;

using platform::write_errno_and_exit;

// After fork: only async-signal-safe calls.
[[noreturn]] void exec_game(const char* program, char* const* argv, int report_fd) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &action, nullptr);
  }
  sigset_t empty_mask;
  ::sigemptyset(&empty_mask);
  ::sigprocmask(SIG_SETMASK, &empty_mask, nullptr);
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(program, argv, environ);
  write_errno_and_exit(report_fd, errno);
}

// The keeper, after fork: only async-signal-safe calls. The signals a
// terminal or a stop request sends to the game must not end the keeper,
// or the rest of the tree would be orphaned to init and counted as ended.
[[noreturn]] void run_keeper(const char* program, char* const* argv, int report_fd, int alive_fd) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  const pid_t game = ::_Fork();
  if (game < 0) write_errno_and_exit(report_fd, errno);
  if (game == 0) exec_game(program, argv, report_fd);

  for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigaction(signal_number, &action, nullptr);
  }
  // The launcher's descriptors (its output pipe, the display connection) are
  // not to be held open by a keeper for as long as a game runs.
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (int standard_fd = 0; standard_fd < 3; ++standard_fd) ::dup2(null_fd, standard_fd);
  if (alive_fd > 3) ::close_range(3, static_cast<unsigned>(alive_fd - 1), 0);
  ::close_range(static_cast<unsigned>(alive_fd + 1), ~0U, 0);

  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) break;  // ECHILD: the tree is empty
  }
  ::_exit(0);
}

// Parent of each process, from /proc/<pid>/stat; the name field may hold
// spaces and parentheses, so the fields are read after its last ')'.
std::multimap<pid_t, pid_t> children_by_parent() {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, parse_error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parse_error != std::errc() || end != name.data() + name.size()) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 4 > line.size()) continue;
    const char* fields = line.c_str() + name_end + 4;  // past ") S "
    pid_t parent = 0;
    std::from_chars(fields, line.c_str() + line.size(), parent);
    children.emplace(parent, pid);
  }
  return children;
}

std::vector<pid_t> descendants_of(pid_t root) {
  const auto children = children_by_parent();
  std::vector<pid_t> found;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

class PosixGameProcessTrees final : public GameProcessTrees {
 public:
  explicit PosixGameProcessTrees(TreeEnded on_ended) : m_on_ended(std::move(on_ended)) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { watch(); });
  }

  ~PosixGameProcessTrees() override {
    {
      std::lock_guard lock(m_mutex);
      m_closing = true;
    }
    wake();
    m_thread.join();
    // Keepers still running go on without us, adopted by init.
    for (const auto& [id, tree] : m_trees) ::close(tree.alive_fd);
    if (m_wake[0] >= 0) ::close(m_wake[0]);
    if (m_wake[1] >= 0) ::close(m_wake[1]);
  }

  Result<TreeId> start(const fs::path& program) override {
    const std::string program_text = program.string();
    char* argv[] = {const_cast<char*>(program_text.c_str()), nullptr};
    // One start at a time: a keeper forked meanwhile would hold this start's
    // pipes until it has closed what it inherited.
    std::lock_guard start_lock(m_start_mutex);
    int report[2];
    int alive[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(platform::last_system_error_text());
    if (::pipe2(alive, O_CLOEXEC) != 0) {
      const int code = errno;
      ::close(report[0]);
      ::close(report[1]);
      return fail(platform::system_error_text(code));
    }
    const pid_t keeper = ::fork();
    if (keeper < 0) {
      const int code = errno;
      for (int fd : {report[0], report[1], alive[0], alive[1]}) ::close(fd);
      return fail(platform::system_error_text(code));
    }
    if (keeper == 0) {
      ::close(report[0]);
      ::close(alive[0]);
      run_keeper(program_text.c_str(), argv, report[1], alive[1]);
    }
    ::close(report[1]);
    ::close(alive[1]);

    // The game's exec closes its copy; the keeper's copy goes with the
    // keeper's clean-up right after the game is forked.
    int code = 0;
    std::size_t received = 0;
    char* bytes = reinterpret_cast<char*>(&code);
    while (received < sizeof code) {
      const ssize_t n = ::read(report[0], bytes + received, sizeof code - received);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    ::close(report[0]);
    if (received == sizeof code) {
      ::close(alive[0]);
      int status = 0;
      while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
      }
      return fail(platform::system_error_text(code));
    }

    TreeId id = 0;
    {
      std::lock_guard lock(m_mutex);
      id = ++m_last_id;
      m_trees.emplace(id, Tree{keeper, alive[0]});
    }
    wake();
    return id;
  }

  void stop(TreeId id, StopManner manner) override {
    pid_t keeper = 0;
    {
      std::lock_guard lock(m_mutex);
      const auto tree = m_trees.find(id);
      if (tree == m_trees.end()) return;
      keeper = tree->second.keeper;
    }
    const int signal_number = manner == StopManner::Polite ? SIGTERM : SIGKILL;
    for (pid_t pid : descendants_of(keeper)) ::kill(pid, signal_number);
  }

 private:
  struct Tree {
    pid_t keeper;
    int alive_fd;
  };

  void wake() {
    const char byte = 0;
    if (m_wake[1] >= 0) [[maybe_unused]]
      auto written = ::write(m_wake[1], &byte, 1);
  }

  void watch() {
    for (;;) {
      std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
      std::vector<TreeId> ids{0};
      {
        std::lock_guard lock(m_mutex);
        if (m_closing) return;
        for (const auto& [id, tree] : m_trees) {
          watched.push_back({tree.alive_fd, POLLIN, 0});
          ids.push_back(id);
        }
      }
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents != 0) {
        char drained[64];
        while (::read(m_wake[0], drained, sizeof drained) > 0) {
        }
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        end_tree(ids[i]);
      }
    }
  }

  void end_tree(TreeId id) {
    Tree tree{};
    {
      std::lock_guard lock(m_mutex);
      const auto found = m_trees.find(id);
      if (found == m_trees.end()) return;
      tree = found->second;
      m_trees.erase(found);
    }
    ::close(tree.alive_fd);
    int status = 0;
    while (::waitpid(tree.keeper, &status, 0) < 0 && errno == EINTR) {
    }
    m_on_ended(id);
  }

  TreeEnded m_on_ended;
  std::mutex m_start_mutex;
  std::mutex m_mutex;
  std::map<TreeId, Tree> m_trees;
  TreeId m_last_id = 0;
  bool m_closing = false;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<GameProcessTrees> GameProcessTrees::create(TreeEnded on_ended) {
  return std::make_unique<PosixGameProcessTrees>(std::move(on_ended));
}

}  // namespace corvelle::actions
