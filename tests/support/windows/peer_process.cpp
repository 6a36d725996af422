#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/peer_process.h"

namespace corvelle::testing::peer_process {

namespace fs = std::filesystem;

namespace {

// Wine's drive Z: is the Linux root.
constexpr const char* kLinuxRoot = "Z:\\";

fs::path in_linux(const std::string& unix) { return fs::path(kLinuxRoot) / fs::path(unix).relative_path(); }

// Runs `script` with bash, its input and outputs on NUL: Wine hands a Linux
// program the handles it is given and its own error output otherwise.
bool run_bash(const std::string& script) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
  PROCESS_INFORMATION process{};
  std::wstring command = L"Z:\\bin\\bash -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
  const BOOL started = CreateProcessW(L"Z:\\bin\\bash", command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // A Linux program gets no process handle.
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  CloseHandle(nothing);
  return started != FALSE;
}

}  // namespace

fs::path folder_base() { return in_linux("/tmp"); }

std::string unix_path(const fs::path& path) {
  std::string text = path.string();
  if (text.size() < 2 || (text[0] != 'Z' && text[0] != 'z') || text[1] != ':') return text;
  text.erase(0, 2);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool installed(const std::string& unix_executable) {
  return GetFileAttributesW(in_linux(unix_executable).wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

long start(const std::vector<std::string>& argv, const std::string& output, const fs::path& folder) {
  // bash closes what Wine left open past the three outputs (a pipe of its
  // own), notes its id and becomes the server.
  const fs::path id_file = folder / "process.id";
  std::string script =
      "for fd in $(ls /proc/$$/fd); do [ $fd -gt 2 ] && eval exec\\ $fd\\>\\&-; done 2>/dev/null; "
      "echo $$ >" +
      unix_path(id_file) + ".part && mv " + unix_path(id_file) + ".part " + unix_path(id_file) + "; exec";
  for (const auto& arg : argv) script += " " + arg;
  script += " </dev/null >" + output + " 2>&1";
  if (!run_bash(script)) return -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    const std::string text = read_file(id_file);
    if (!text.empty()) return std::stol(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool running(long id) {
  // A process that ended and was not yet reaped shows as "Z" in its stat.
  std::ifstream stat(in_linux("/proc/" + std::to_string(id) + "/stat"));
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] != 'Z';
}

void stop(long id) {
  if (!run_bash("kill -TERM " + std::to_string(id))) return;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running(id) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace corvelle::testing::peer_process
