/*
 * Builds a release's file index from its unpack plan, taking sizes and checksums from the
 * archive's own entries. Both overloads share one template and differ only in how an entry number
 * is looked up.
 */
#include "installer/release_index.h"

#include <algorithm>

namespace corvelle::installer {

namespace {

template <typename EntryAt>
library::FileIndex index_of(const EntryAt& entry, const UnpackPlan& plan) {
  library::FileIndex index;
  index.top_folder = plan.top_folder;
  for (const auto& file : plan.files) {
    if (file.superseded) continue;
    const archive::ZipEntryInfo& info = entry(file.entry);
    index.files.push_back({file.relative, info.uncompressed_size, info.crc32});
  }
  // Sorting by path makes the index independent of the plan's order.
  std::sort(index.files.begin(), index.files.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return index;
}

}  // namespace

library::FileIndex release_file_index(const archive::ZipArchive& archive, const UnpackPlan& plan) {
  // The explicit reference return type spares a copy of each entry.
  return index_of([&](std::size_t i) -> const archive::ZipEntryInfo& { return archive.entry(i); }, plan);
}

library::FileIndex release_file_index(const archive::ZipDirectory& directory, const UnpackPlan& plan) {
  return index_of([&](std::size_t i) -> const archive::ZipEntryInfo& { return directory.entries[i].info; }, plan);
}

}  // namespace corvelle::installer
