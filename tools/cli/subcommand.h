#pragma once
// corvelle-cli subcommands register themselves at start-up; main() looks the
// first argument up here. Keep each subcommand in its own cmd_<name>.cpp.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvelle::cli {

// Gets the arguments after the subcommand's name; returns the exit status.
using Subcommand = std::function<int(const std::vector<std::string>& args)>;

struct SubcommandInfo {
  std::string usage;  // one line for --help, e.g. "invoke NAME [ARGS_JSON]"
  Subcommand run;
};

inline std::map<std::string, SubcommandInfo>& subcommands() {
  static std::map<std::string, SubcommandInfo> table;
  return table;
}

struct RegisterSubcommand {
  RegisterSubcommand(std::string name, std::string usage, Subcommand run) {
    subcommands()[std::move(name)] = SubcommandInfo{std::move(usage), std::move(run)};
  }
};

}  // namespace corvelle::cli
