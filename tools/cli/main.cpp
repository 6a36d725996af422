// corvelle-cli: the launcher's commands and release tools from a terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/subcommand.h"

int main(int argc, char** argv) {
  auto& table = corvelle::cli::subcommands();
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fprintf(argc < 2 ? stderr : stdout, "usage:\n");
    for (const auto& [name, info] : table) std::fprintf(argc < 2 ? stderr : stdout, "  corvelle-cli %s\n", info.usage.c_str());
    return argc < 2 ? 2 : 0;
  }
  auto it = table.find(argv[1]);
  if (it == table.end()) {
    std::fprintf(stderr, "corvelle-cli: unknown subcommand '%s' (try --help)\n", argv[1]);
    return 2;
  }
  return it->second.run(std::vector<std::string>(argv + 2, argv + argc));
}
