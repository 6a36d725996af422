// Helper for the restart tests. First generation: optionally renames a new
// "release" over its own file (as the self-updater does), then asks for a
// restart and ends. The program that the restart started reports on the FIFO.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/restart.h"

namespace {

void report(const std::string& line) {
  if (FILE* fifo = std::fopen(std::getenv("CORVELLE_PROBE_FIFO"), "w")) {
    std::fprintf(fifo, "%s\n", line.c_str());
    std::fclose(fifo);
  }
}

}  // namespace

int main() {
  const char* generation = std::getenv("CORVELLE_PROBE_GENERATION");
  if (generation != nullptr) {
    report(std::string("restarted ") + corvelle::platform::own_executable_path().string());
    return 0;
  }
  ::setenv("CORVELLE_PROBE_GENERATION", "2", 1);
  if (const char* replacement = std::getenv("CORVELLE_PROBE_REPLACEMENT")) {
    std::filesystem::rename(replacement, corvelle::platform::own_executable_path());
  }
  if (auto started = corvelle::platform::start_own_executable_again(); !started) {
    report("failed " + started.error());
    return 1;
  }
  return 0;
}
