// corvelle-cli installer-kind: how the packaging installed this program, as
// the self-updater reads it from beside its executable ("nsis", "msi", "deb"),
// or "unknown". Lets release tests check an installed copy.
#include <cstdio>

#include <filesystem>

#include "cli/subcommand.h"
#include "updater/installer_kind.h"

#ifdef _WIN32
#include "platform/restart.h"
#else
#include "updater/self_replace.h"
#endif

namespace {

// The folder the self-updater reads the record from. (On Linux the
// platform's own-executable helper is built with the GTK shell only.)
#ifdef _WIN32
std::filesystem::path executable_folder() { return corvelle::platform::own_executable_path().parent_path(); }
#else
std::filesystem::path executable_folder() {
  auto path = corvelle::updater::running_executable_path();
  return path ? path->parent_path() : std::filesystem::path();
}
#endif

int run_installer_kind(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: corvelle-cli installer-kind\n");
    return 2;
  }
  std::string kind = corvelle::updater::recorded_installer_kind(executable_folder());
  std::printf("%s\n", kind.empty() ? "unknown" : kind.c_str());
  return 0;
}

const corvelle::cli::RegisterSubcommand kInstallerKind("installer-kind", "installer-kind",
                                                       run_installer_kind);

}  // namespace
