// corvelle-cli update-check: asks the update endpoint what the launcher itself
// would find, with the compiled-in settings.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/subcommand.h"
#include "shell/shell_config.h"
#include "updater/updater.h"

namespace {

int run_update_check(const std::vector<std::string>& args) {
  std::optional<std::string> endpoint;
  // Anything but no arguments or exactly "--endpoint URL" is a usage error, so "--endpoint"
  // without a URL ends with status 2.
  if (args.size() == 2 && args[0] == "--endpoint") {
    endpoint = args[1];
  } else if (!args.empty()) {
    std::fprintf(stderr, "usage: corvelle-cli update-check [--endpoint URL]\n");
    return 2;
  }
  auto config = corvelle::shell::build_shell_config();
  if (!config) {
    std::printf("%s\n", config.error().c_str());
    return 1;
  }
  corvelle::updater::UpdaterSettings settings;
  // A given endpoint replaces the configured list instead of joining it, while the key, transport
  // setting and version still come from the configuration.
  settings.endpoints = endpoint ? std::vector<std::string>{*endpoint} : config->updater.endpoints;
  settings.pubkey = config->updater.pubkey;
  settings.dangerous_insecure_transport_protocol = config->updater.dangerous_insecure_transport_protocol;
  settings.current_version = config->version;
  settings.product_name = config->product_name;

  auto found = corvelle::updater::Updater(settings).check();
  if (!found) {
    std::printf("%s\n", found.error().c_str());
    return 1;
  }
  // Two layers are unwrapped: the outer result fails when the check itself failed, and the inner
  // value is empty when there is no update. Both "no update" and a found update exit 0, so a
  // script has to read the text to tell them apart.
  if (!*found) {
    std::printf("no update (running %s)\n", config->version.c_str());
    return 0;
  }
  const auto& update = **found;
  std::printf("update %s (running %s): %s\n", update.document.version.to_string().c_str(),
              config->version.c_str(), update.entry.url.c_str());
  return 0;
}

const corvelle::cli::RegisterSubcommand kUpdateCheck("update-check", "update-check [--endpoint URL]",
                                                     run_update_check);

}  // namespace
