#pragma once
// corvelle-cli serve as a separate process: requests written to its standard
// input, answers and events read back from its standard output. POSIX only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace corvelle::testing {

using nlohmann::json;

class ServeProcess {
 public:
  ServeProcess() {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const char* argv[] = {CORVELLE_CLI_PATH, "serve", nullptr};
    if (posix_spawn(&m_pid, CORVELLE_CLI_PATH, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_to = input[1];
    m_from = output[0];
  }
  ~ServeProcess() {
    close_input();
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      wait();
    }
    if (m_from >= 0) ::close(m_from);
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(m_to, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    if (m_to >= 0) ::close(m_to);
    m_to = -1;
  }

  // The next line, parsed; a guard against a process that never answers.
  json next() {
    while (m_buffer.find('\n') == std::string::npos) {
      pollfd readable{m_from, POLLIN, 0};
      if (::poll(&readable, 1, 60000) <= 0) return json("<silence>");
      char chunk[4096];
      const ssize_t got = ::read(m_from, chunk, sizeof chunk);
      if (got <= 0) return json("<end>");
      m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
    const auto end = m_buffer.find('\n');
    const std::string line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 1);
    return json::parse(line, nullptr, false);
  }

  // The answer to request `id`. Answers and events race on the way out
  // (a worker's answer, a game's exit), so whatever comes first is kept:
  // events in m_events, answers to other requests until they are asked for.
  json answer_to(const json& id) {
    for (auto kept = m_answers.begin(); kept != m_answers.end(); ++kept) {
      if (kept->value("id", json()) != id) continue;
      json found = std::move(*kept);
      m_answers.erase(kept);
      return found;
    }
    for (;;) {
      json line = next();
      if (!line.is_object()) return line;
      if (line.contains("event")) {
        m_events.push_back(std::move(line));
      } else if (line.value("id", json()) == id) {
        return line;
      } else {
        m_answers.push_back(std::move(line));
      }
    }
  }

  // The first event not yet taken that `wanted` accepts; the events before
  // it are taken with it. Emptying m_events starts afresh.
  json next_event(const std::function<bool(const json&)>& wanted) {
    m_next_event = std::min(m_next_event, m_events.size());
    for (;;) {
      while (m_next_event < m_events.size()) {
        const json& event = m_events[m_next_event++];
        if (wanted(event)) return event;
      }
      json line = next();
      if (!line.is_object()) return line;
      if (line.contains("event")) {
        m_events.push_back(std::move(line));
      } else {
        m_answers.push_back(std::move(line));
      }
    }
  }
  json next_event(const std::string& name) {
    return next_event([&name](const json& event) { return event["event"] == name; });
  }
  // The first progress event that says bytes of the archive have arrived.
  json next_bytes_event() {
    return next_event([](const json& event) { return event["payload"].value("receivedBytes", 0) > 0; });
  }

  // Ends the process as a crash would, leaving whatever it started.
  void kill_hard() {
    if (m_pid > 0) ::kill(m_pid, SIGKILL);
    wait();
  }

  pid_t pid() const { return m_pid; }

  int wait() {
    int status = 0;
    if (m_pid > 0) ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every event read so far, in order.
  std::vector<json> m_events;

 private:
  std::vector<json> m_answers;
  std::size_t m_next_event = 0;
  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  std::string m_buffer;
};

}  // namespace corvelle::testing
