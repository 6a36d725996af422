// corvelle-cli asset PATH: how the launcher answers the web view's request for
// PATH on its local origin.
#include <cstdio>

#include "cli/subcommand.h"
#include "shell/assets.h"

namespace {

int run_asset(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: corvelle-cli asset PATH\n");
    return 2;
  }
  corvelle::shell::AssetAnswer answer = corvelle::shell::answer_asset_request(args[0]);
  std::printf("path: %s\ncontent-type: %s\nbytes: %zu\n", answer.path.c_str(), answer.content_type.c_str(),
              answer.body.size());
  return 0;
}

const corvelle::cli::RegisterSubcommand kAsset("asset", "asset PATH", run_asset);

}  // namespace
