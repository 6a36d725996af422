/*
 * Turns an unpack plan into the index of installed files: superseded entries are left out, and the
 * rest are sorted by path, whatever the plan's order.
 */
#include "release/internal/release_index.h"

#include <algorithm>

namespace corvelle::release {

library::FileIndex release_file_index(const UnpackPlan& plan) {
  library::FileIndex index;
  index.top_folder = plan.top_folder;
  for (const auto& file : plan.files) {
    if (file.superseded) continue;
    index.files.push_back({file.relative, file.size, file.crc32});
  }
  std::sort(index.files.begin(), index.files.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return index;
}

}  // namespace corvelle::release
