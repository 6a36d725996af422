#include "release/internal/sparse_archive_copy.h"

#include "release/internal/download.h"
#include "release/internal/download_timing.h"
#include "release/internal/sparse_file.h"

namespace corvelle::release {

ranges::ByteRange entry_region(const archive::ZipEntryRecord& record) {
  return {record.local_header_offset, record.data_limit - record.local_header_offset};
}

Result<ranges::RangeOutcome> fetch_into_sparse_copy(const SparseCopyFetch& request) {
  const RemoteArchiveTail& remote = *request.remote;
  auto copy = TRY(SparseFile::create(request.copy, remote.tail.archive_size));
  TRY(copy.write_at(remote.tail.offset, remote.tail.bytes));

  ranges::RangeFetchSettings settings;
  settings.stall_timeout = download_timing().stall_timeout;
  settings.describe_failure = http_error_text;
  settings.keep_going = request.keep_going;
  // Without validator the entries are still checked, each against the CRC-32
  // of the directory read in this same run (the ZIP reader does as it
  // unpacks), and the archive's end once more below.
  settings.validation = ranges::Validation::CallerChecks;
  ranges::RangeFetch fetch(request.url, settings);
  fetch.assume_file(remote.validator, remote.tail.archive_size);
  const auto outcome =
      TRY(fetch.fetch(request.regions, [&](std::uint64_t offset, std::span<const std::byte> bytes) {
        if (request.received) request.received(bytes.size());
        return copy.write_at(offset, bytes);
      }));
  TRY(copy.close());
  if (outcome == ranges::RangeOutcome::Fetched && remote.validator.empty()) {
    const TailRequest again{request.url, settings.stall_timeout, request.keep_going};
    if (!TRY(remote_tail_unchanged(again, remote))) return ranges::RangeOutcome::FallBackToFull;
  }
  return outcome;
}

}  // namespace corvelle::release
