// corvelle-cli unpack ARCHIVE DIR: the installer's two passes alone, without
// download, staging or registry. The install benchmark times it against
// unzip and bsdtar.
#include <cstdio>

#include "archive/zip_archive.h"
#include "cli/subcommand.h"
#include "platform/utf8_path.h"
#include "release/release.h"

namespace {

int run_unpack(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: corvelle-cli unpack ARCHIVE DIR\n");
    return 2;
  }
  const auto unpacked = corvelle::release::unpack_archive(corvelle::platform::path_from_utf8(args[0]),
                                                          corvelle::platform::path_from_utf8(args[1]));
  if (!unpacked) {
    std::fprintf(stderr, "%s\n", unpacked.error().c_str());
    return 1;
  }
  return 0;
}

const corvelle::cli::RegisterSubcommand kUnpack("unpack", "unpack ARCHIVE DIR", run_unpack);

}  // namespace
