// The entries a repair needs: by ranges into a sparse copy of the archive
// when the server offers them, else the whole archive.
#include <map>

#include "platform/http.h"
#include "platform/output_file.h"
#include "ranges/range_fetch.h"
#include "release/internal/download.h"
#include "release/internal/download_timing.h"
#include "release/internal/remote_archive_tail.h"
#include "release/internal/sparse_archive_copy.h"
#include "release/release.h"

namespace corvelle::release {

namespace {

namespace fs = std::filesystem;

Status download_whole(const std::string& url, const fs::path& file) {
  auto output = TRY(platform::OutputFile::create(file, 0600));
  platform::HttpRequest request{
      url, {{"accept", "*/*"}}, platform::kMaxRedirects, download_timing().stall_timeout};
  platform::HttpCallbacks callbacks;
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) { return output.write(chunk); };
  auto response = platform::http_get(request, callbacks);
  if (!response) return fail(http_error_text(response.error()));
  return output.close();
}

// Fetches the archive's end (its table of contents), then only the chosen
// entries' parts (local header, data and any data descriptor: up to the next
// entry) into a sparse copy of the archive. Nothing when ranges will not
// serve.
Result<std::unique_ptr<archive::ZipArchive>> fetch_by_ranges(const std::string& url, const fs::path& copy,
                                                             const EntryChooser& choose) {
  // Whatever kept the end from coming (no ranges, no validator, a failed
  // request) sends the fetch to the whole download, which then fails with
  // the text of its own request if the server is not there at all.
  auto remote = fetch_remote_archive_tail({url, download_timing().stall_timeout, {}, kEntriesOnlyTailBytes});
  if (!remote) return std::unique_ptr<archive::ZipArchive>();
  std::vector<archive::ZipEntryInfo> infos;
  for (const auto& record : remote->directory->entries) infos.push_back(record.info);
  std::vector<ranges::ByteRange> regions;
  for (const std::size_t entry : TRY(choose(infos)))
    regions.push_back(entry_region(remote->directory->entries[entry]));
  const auto outcome = TRY(fetch_into_sparse_copy({url, &*remote, std::move(regions), copy, {}, {}}));
  if (outcome != ranges::RangeOutcome::Fetched) return std::unique_ptr<archive::ZipArchive>();
  return archive::ZipArchive::open_with_directory(copy, remote->directory);
}

}  // namespace

Result<std::unique_ptr<archive::ZipArchive>> fetch_entries(const std::string& url, const fs::path& copy,
                                                           const EntryChooser& choose) {
  if (auto ranged = TRY(fetch_by_ranges(url, copy, choose))) return ranged;
  TRY(download_whole(url, copy));
  return archive::ZipArchive::open(copy);
}

}  // namespace corvelle::release
