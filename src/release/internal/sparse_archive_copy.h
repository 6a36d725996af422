#pragma once
// Chosen entries of a remote archive, fetched by ranges into a local sparse
// copy of it (the archive's end, already fetched, goes in too), so that our
// ZIP reader reads those entries as from the whole file. For updates that
// fetch only what changed and for repairs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "common/result.h"
#include "ranges/range_fetch.h"
#include "release/internal/remote_archive_tail.h"

namespace corvelle::release {

// An entry's part of its archive: local header, data and any data
// descriptor, up to the next entry.
ranges::ByteRange entry_region(const archive::ZipEntryRecord& record);

struct SparseCopyFetch {
  std::string url;
  const RemoteArchiveTail* remote = nullptr;
  std::vector<ranges::ByteRange> regions;
  std::filesystem::path copy;
  // Asked between pieces, from any thread; an error stops the fetch (a pause).
  std::function<Status()> keep_going;
  // Told each piece's size as it arrives, by one connection at a time.
  std::function<void(std::uint64_t)> received;
};

// Fetched, or FallBackToFull when ranges will not serve. For a server
// without validator, Fetched also says that the archive's end was read
// again and is unchanged; the caller must still check each entry's CRC-32
// against the directory in `remote` (which the ZIP reader does).
Result<ranges::RangeOutcome> fetch_into_sparse_copy(const SparseCopyFetch& request);

}  // namespace corvelle::release
