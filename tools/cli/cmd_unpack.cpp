// corvelle-cli unpack ARCHIVE DIR: the installer's two passes alone, without
// download, staging or registry. The install benchmark times it against
// unzip and bsdtar.
#include <cstdio>

#include "archive/zip_archive.h"
#include "cli/subcommand.h"
#include "installer/unpack.h"
#include "platform/utf8_path.h"

namespace {

int run_unpack(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: corvelle-cli unpack ARCHIVE DIR\n");
    return 2;
  }
  const std::filesystem::path archive_file = corvelle::platform::path_from_utf8(args[0]);
  auto archive = corvelle::archive::ZipArchive::open(archive_file);
  if (!archive) {
    std::fprintf(stderr, "%s\n", archive.error().c_str());
    return 1;
  }
  auto plan = corvelle::installer::plan_unpack(**archive, {});
  if (!plan) {
    std::fprintf(stderr, "%s\n", plan.error().c_str());
    return 1;
  }
  if (auto unpacked = corvelle::installer::unpack(archive_file, **archive, *plan, corvelle::platform::path_from_utf8(args[1]), {}); !unpacked) {
    std::fprintf(stderr, "%s\n", unpacked.error().c_str());
    return 1;
  }
  return 0;
}

const corvelle::cli::RegisterSubcommand kUnpack("unpack", "unpack ARCHIVE DIR", run_unpack);

}  // namespace
