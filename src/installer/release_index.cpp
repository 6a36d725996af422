#include "installer/release_index.h"

#include <algorithm>

namespace corvelle::installer {

library::FileIndex release_file_index(const archive::ZipArchive& archive, const UnpackPlan& plan) {
  library::FileIndex index;
  index.top_folder = plan.top_folder;
  for (const auto& file : plan.files) {
    if (file.superseded) continue;
    const auto& info = archive.entry(file.entry);
    index.files.push_back({file.relative, info.uncompressed_size, info.crc32});
  }
  std::sort(index.files.begin(), index.files.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return index;
}

}  // namespace corvelle::installer
