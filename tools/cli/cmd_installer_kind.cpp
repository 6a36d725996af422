// corvelle-cli installer-kind: how the packaging installed this program, as
// the self-updater reads it from beside its executable ("nsis", "msi", "deb"),
// or "unknown". Lets release tests check an installed copy.
#include <cstdio>

#include "cli/subcommand.h"
#include "platform/restart.h"
#include "updater/installer_kind.h"

namespace {

int run_installer_kind(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: corvelle-cli installer-kind\n");
    return 2;
  }
  std::string kind =
      corvelle::updater::recorded_installer_kind(corvelle::platform::own_executable_path().parent_path());
  std::printf("%s\n", kind.empty() ? "unknown" : kind.c_str());
  return 0;
}

const corvelle::cli::RegisterSubcommand kInstallerKind("installer-kind", "installer-kind", run_installer_kind);

}  // namespace
