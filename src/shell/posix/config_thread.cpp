// The shell configuration is built on a thread with an 8 MiB stack: the
// record is built the same way on every platform, and on Windows the main
// thread's own stack is only 1 MiB.
#include <pthread.h>

#include "shell/shell_config.h"

namespace corvelle::shell {
namespace {

constexpr std::size_t kConfigThreadStack = 8u * 1024u * 1024u;

void* run_build(void* result) {
  *static_cast<Result<ShellConfig>*>(result) = build_shell_config();
  return nullptr;
}

}  // namespace

Result<ShellConfig> build_shell_config_on_config_thread() {
  Result<ShellConfig> result = fail("");
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return fail(std::string(kConfigThreadFailedText));
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, kConfigThreadStack) == 0 &&
                 pthread_create(&thread, &attributes, run_build, &result) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return fail(std::string(kConfigThreadFailedText));
  pthread_join(thread, nullptr);
  return result;
}

}  // namespace corvelle::shell
