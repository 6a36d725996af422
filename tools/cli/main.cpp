// corvelle-cli: the launcher's commands and release tools from a terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/subcommand.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Answers are JSON lines read by scripts and tests: "\n", as on Linux, not
  // the console's "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  auto& table = corvelle::cli::subcommands();
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fprintf(argc < 2 ? stderr : stdout, "usage:\n");
    for (const auto& [name, info] : table)
      std::fprintf(argc < 2 ? stderr : stdout, "  corvelle-cli %s\n", info.usage.c_str());
    return argc < 2 ? 2 : 0;
  }
  auto it = table.find(argv[1]);
  if (it == table.end()) {
    std::fprintf(stderr, "corvelle-cli: unknown subcommand '%s' (try --help)\n", argv[1]);
    return 2;
  }
  return it->second.run(std::vector<std::string>(argv + 2, argv + argc));
}
