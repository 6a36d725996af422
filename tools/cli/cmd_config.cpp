// corvelle-cli config: the compiled-in shell configuration and grant table.
#include <cstdio>

#include "cli/subcommand.h"
#include "shell/shell_config.h"

namespace {

int run_config(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: corvelle-cli config\n");
    return 2;
  }
  // A failed build reports on stderr and exits 1, so stdout carries either the complete JSON,
  // indented by two spaces, or nothing; status 2 is kept for stray arguments.
  auto config = corvelle::shell::build_shell_config();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  std::printf("%s\n", corvelle::shell::shell_config_to_json(*config).dump(2).c_str());
  return 0;
}

const corvelle::cli::RegisterSubcommand kConfig("config", "config", run_config);

}  // namespace
