/*
 * Starts a child with its stdout and stderr on two pipes, drains both until their write ends are
 * closed, then waits for the child and records its exit code. Each platform has its own
 * run_program: Windows uses a second thread for stderr, POSIX polls both pipes in one thread. The
 * parent must close its write ends before it reads, and a failure to make the pipes or start the
 * child leaves exit_code at -1.
 */
#include "support/run_program.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_text.h"

#include <thread>
#else
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;
#endif

namespace corvelle::testing {

#ifdef _WIN32
namespace {

// One argument as CommandLineToArgvW and the C runtime split it back:
// backslashes count only before a quote, where they are doubled.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  // An empty argument must be quoted, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A quote needs the backslashes before it doubled plus one more to escape it, so \" becomes
    // \\\"; before other characters they stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// This process's environment with `extra` added, sorted as Windows expects
// (names compared without regard to letter case).
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> variables(
      [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(current);
  // The case-blind map makes an extra PATH overwrite an inherited Path instead of adding a second
  // one.
  for (const auto& [name, value] : extra)
    variables[platform::wide_from_utf8(name)] = platform::wide_from_utf8(value);
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L'=' + value + L'\0';
  block += L'\0';
  return block;
}

void read_all(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

}  // namespace

ProgramOutcome run_program(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extra_env) {
  ProgramOutcome outcome;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inheritable, 0)) return outcome;
  if (!CreatePipe(&err_read, &err_write, &inheritable, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return outcome;
  }
  // The child gets the inheritable write ends; the read ends stay with this process.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  std::wstring line;
  for (const std::string& argument : argv) append_quoted(line, platform::wide_from_utf8(argument));
  std::wstring environment = environment_block(extra_env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const std::wstring program = platform::wide_from_utf8(argv.at(0));
  // CreateProcessW may write into the command line, so it gets the mutable buffer.
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                      nullptr, &startup, &process);
  // Our copies of the write ends must go, or the reads never see the end.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (started) {
    std::thread err_reader([&] { read_all(err_read, outcome.err); });
    read_all(out_read, outcome.out);
    // The join guarantees that outcome.err is complete before it is returned.
    err_reader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // Codes above INT_MAX come out negative: 0xC0000005 becomes -1073741819.
    if (GetExitCodeProcess(process.hProcess, &code)) outcome.exit_code = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return outcome;
}
#else
namespace {

// Inherited entries whose name is in `extra` are left out, so the child sees each such name once,
// with the new value.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals != nullptr && extra.count(std::string(*entry, static_cast<std::size_t>(equals - *entry))))
      continue;
    variables.emplace_back(*entry);
  }
  for (const auto& [name, value] : extra) variables.push_back(name + "=" + value);
  return variables;
}

// The pointers borrow the strings' buffers, so `texts` must outlive them unchanged; the final null
// ends the list as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProgramOutcome run_program(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extra_env) {
  ProgramOutcome outcome;
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0) return outcome;
  if (::pipe(err_pipe) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in this order: the pipes must be duplicated onto 1 and 2 before
  // their original descriptors close.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = environment_with(extra_env);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, arguments.at(0).c_str(), &actions, nullptr,
                                    pointers(arguments).data(), pointers(variables).data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned == 0) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_streams = 2;
    while (open_streams > 0) {
      if (::poll(fds, 2, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        // A hang-up also sets revents, and the read then returns 0, so the end of a stream is seen
        // here.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          // poll skips negative descriptors, so the other stream keeps its index; the pipe itself
          // is closed at the end.
          fds[i].fd = -1;
          --open_streams;
        } else {
          sinks[i]->append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child that exits with 3 gives 3; one killed by a signal gives -1.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return outcome;
}
#endif

}  // namespace corvelle::testing
