// corvelle-cli verify: checks a release file against its signature exactly as
// the self-updater does, so a release can be checked before it is published.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "cli/subcommand.h"
#include "platform/utf8_path.h"
#include "updater/minisign.h"

namespace {

int run_verify(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: corvelle-cli verify FILE SIGNATURE PUBKEY\n");
    return 2;
  }
  std::ifstream in(corvelle::platform::path_from_utf8(args[0]), std::ios::binary);
  if (!in) {
    std::printf("cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::vector<char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bytes = std::as_bytes(std::span<const char>(content));
  auto verified = corvelle::updater::verify_release(bytes, args[1], args[2]);
  if (!verified) {
    std::printf("%s\n", verified.error().c_str());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}

const corvelle::cli::RegisterSubcommand kVerify(
    "verify", "verify FILE SIGNATURE PUBKEY  (both base64, as in latest.json and the build)", run_verify);

}  // namespace
