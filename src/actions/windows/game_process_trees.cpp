// Each game runs in a job object of its own. Every process the game starts
// joins its job, so a start program's real game and its helpers are followed
// too. The jobs report to one completion port; a single watcher thread waits
// on it for "no active process" and then counts the tree as ended.
// The jobs are made without kill-on-close: when the launcher exits, its job
// handles close and the games run on.
#include "actions/game_process_trees.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

namespace corvelle::actions {
namespace {

// Tree ids start at 1; this key only ever tells the watcher to stop.
constexpr ULONG_PTR kStopWatching = 0;

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = nullptr) : m_handle(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() {
    if (m_handle) CloseHandle(m_handle);
  }
  HANDLE get() const { return m_handle; }
  HANDLE release() { return std::exchange(m_handle, nullptr); }

 private:
  HANDLE m_handle;
};

// The processes of a job as it stands now.
std::set<DWORD> job_process_ids(HANDLE job) {
  std::vector<unsigned char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 64 * sizeof(ULONG_PTR));
  for (;;) {
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    const BOOL listed = QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                                  static_cast<DWORD>(buffer.size()), nullptr);
    if (!listed && GetLastError() != ERROR_MORE_DATA) return {};
    if (list->NumberOfProcessIdsInList < list->NumberOfAssignedProcesses) {
      buffer.resize(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                    list->NumberOfAssignedProcesses * 2 * sizeof(ULONG_PTR));
      continue;
    }
    std::set<DWORD> ids;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
      ids.insert(static_cast<DWORD>(list->ProcessIdList[i]));
    return ids;
  }
}

// The polite request a player's close button makes: WM_CLOSE to every
// top-level window of the tree. A game without a window only ends when forced.
void close_windows_of(const std::set<DWORD>& process_ids) {
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        const auto* wanted = reinterpret_cast<const std::set<DWORD>*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (wanted->count(owner)) PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&process_ids));
}

class JobObjectTrees final : public GameProcessTrees {
 public:
  JobObjectTrees(UniqueHandle port, TreeEnded on_ended)
      : m_port(std::move(port)), m_on_ended(std::move(on_ended)), m_watcher([this] { watch(); }) {}

  ~JobObjectTrees() override {
    PostQueuedCompletionStatus(m_port.get(), 0, kStopWatching, nullptr);
    m_watcher.join();
    // Closing a job without kill-on-close leaves its processes running.
    for (const auto& [tree, job] : m_jobs) CloseHandle(job);
  }

  Result<TreeId> start(const std::filesystem::path& program) override {
    std::lock_guard lock(m_mutex);
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get()) return fail(platform::last_system_error_text());
    const TreeId tree = m_next_tree++;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT reporting{};
    reporting.CompletionKey = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(tree));
    reporting.CompletionPort = m_port.get();
    if (!SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &reporting,
                                 sizeof reporting))
      return fail(platform::last_system_error_text());

    // Started suspended, so that it is in the job before it can start anything.
    const std::wstring application = program.wstring();
    std::wstring command_line = platform::wide_from_utf8(
        platform::windows_rules::command_line(platform::utf8_from_wide(application), {}));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &started))
      return fail(platform::last_system_error_text());
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
      const std::string error = platform::last_system_error_text();
      TerminateProcess(process.get(), 1);
      return fail(error);
    }
    m_jobs.emplace(tree, job.release());
    ResumeThread(thread.get());
    return tree;
  }

  void stop(TreeId tree, StopManner manner) override {
    std::lock_guard lock(m_mutex);
    const auto job = m_jobs.find(tree);
    if (job == m_jobs.end()) return;
    if (manner == StopManner::Forced) {
      TerminateJobObject(job->second, 1);
    } else {
      close_windows_of(job_process_ids(job->second));
    }
  }

 private:
  void watch() {
    for (;;) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED detail = nullptr;
      if (!GetQueuedCompletionStatus(m_port.get(), &message, &key, &detail, INFINITE)) continue;
      if (key == kStopWatching) return;
      if (message != JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) continue;
      {
        std::lock_guard lock(m_mutex);
        const auto job = m_jobs.find(key);
        if (job == m_jobs.end()) continue;
        CloseHandle(job->second);
        m_jobs.erase(job);
      }
      m_on_ended(key);
    }
  }

  UniqueHandle m_port;
  TreeEnded m_on_ended;
  std::mutex m_mutex;
  TreeId m_next_tree = 1;
  std::map<TreeId, HANDLE> m_jobs;
  // Last: it runs as soon as it is made, on the members above.
  std::thread m_watcher;
};

}  // namespace

std::unique_ptr<GameProcessTrees> GameProcessTrees::create(TreeEnded on_ended) {
  UniqueHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!port.get()) return nullptr;
  return std::make_unique<JobObjectTrees>(std::move(port), std::move(on_ended));
}

}  // namespace corvelle::actions
