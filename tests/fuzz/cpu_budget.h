#pragma once
// Each input's time limit, counted in CPU seconds of the thread that runs it.
// libFuzzer's own -timeout counts wall time: on a machine busy with other
// work (a niced campaign, a CI runner shared by several jobs) a quick input
// can wait seconds for a core and be reported as slow. run-fuzz.sh gives the
// limit in CORVELLE_FUZZ_CPU_SECONDS and keeps libFuzzer's wall-time limit,
// far above it, for inputs that never return.
#include <time.h>

#include <cstdlib>

namespace corvelle::fuzz {

class CpuBudget {
 public:
  CpuBudget() : m_start(thread_cpu_seconds()) {}
  CpuBudget(const CpuBudget&) = delete;
  CpuBudget& operator=(const CpuBudget&) = delete;
  // An input over its budget is a finding, kept like a crash.
  ~CpuBudget() {
    if (thread_cpu_seconds() - m_start > limit_seconds()) __builtin_trap();
  }

 private:
  static double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }
  static double limit_seconds() {
    static const double limit = [] {
      const char* text = std::getenv("CORVELLE_FUZZ_CPU_SECONDS");
      const double seconds = text != nullptr ? std::atof(text) : 0;
      return seconds > 0 ? seconds : 2.0;
    }();
    return limit;
  }

  double m_start;
};

}  // namespace corvelle::fuzz
