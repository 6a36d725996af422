#pragma once
// Runs a program to its end as a separate process, the way scripts use the
// command-line tools, and collects what it printed.
#include <map>
#include <string>
#include <vector>

namespace corvelle::testing {

struct ProgramOutcome {
  int exit_code = -1;  // -1: it could not be started or did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is the program's path (UTF-8). `extra_env` is added to (or replaces
// in) this process's environment for the child only. Both streams are read at
// once, so a program that fills one while we wait on the other cannot stall.
ProgramOutcome run_program(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extra_env = {});

}  // namespace corvelle::testing
