// The shell configuration is built on a thread with an 8 MiB stack: the main
// thread's own stack is only 1 MiB.
#include <windows.h>
// clang-format off
#include <process.h>
// clang-format on

#include "shell/shell_config.h"

namespace corvelle::shell {
namespace {

constexpr unsigned kConfigThreadStack = 8u * 1024u * 1024u;

unsigned __stdcall run_build(void* result) {
  *static_cast<Result<ShellConfig>*>(result) = build_shell_config();
  return 0;
}

}  // namespace

Result<ShellConfig> build_shell_config_on_config_thread() {
  Result<ShellConfig> result = fail("");
  auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, kConfigThreadStack, run_build, &result,
                                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (handle == nullptr) return fail(std::string(kConfigThreadFailedText));
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  return result;
}

}  // namespace corvelle::shell
