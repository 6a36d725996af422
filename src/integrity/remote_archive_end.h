#pragma once
// Fetches the end of a remote ZIP archive (its end records and the whole
// central directory) into a sparse local copy, so that our ZIP reader opens
// the copy as if it were the archive. Kept apart so that the installer's own
// reader of a remote archive's end can take its place in one step.
#include <filesystem>

#include "common/result.h"
#include "integrity/sparse_file.h"
#include "ranges/range_fetch.h"

namespace corvelle::integrity {

// On Fetched, `copy` is the remote file's length with its end written; the
// caller writes further ranges into it and closes it.
Result<ranges::RangeOutcome> fetch_archive_end(ranges::RangeFetch& fetch,
                                               const std::filesystem::path& copy_path,
                                               std::optional<SparseFile>& copy);

}  // namespace corvelle::integrity
