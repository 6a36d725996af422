#pragma once
// The end of a ZIP archive on a server that offers ranges: its end records
// and its central directory, fetched with a suffix range (and, when the
// directory is larger than that, one more range before it) and read before
// any entry's data. What the archive holds is then known without the rest:
// an install plans its unpacking from it, a repair finds the entries it
// needs and fetches only their parts of the archive.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/zip_archive.h"
#include "common/result.h"

namespace corvelle::release {

// Why a tail could not be had; none reaches the page, since an install then
// downloads the archive whole, as from a server without ranges.
inline constexpr const char* kNoRanges = "The server does not offer ranges for this archive";
inline constexpr const char* kWrongRange = "The server answered another range than the one asked for";
inline constexpr const char* kArchiveChanged = "The archive changed on the server while its end was fetched";
inline constexpr const char* kDirectoryTooLarge =
    "The archive's central directory is too large to fetch first";

struct RemoteArchiveTail {
  // A strong ETag, else Last-Modified: what If-Range carries when the rest
  // of this same archive is asked for. Empty when the server gives neither:
  // then only the length ties later answers to this archive, and whoever
  // uses them checks what it fetched (remote_tail_unchanged, the entries'
  // CRC-32).
  std::string validator;
  archive::ZipTail tail;  // tail.archive_size is the whole archive's length
  std::shared_ptr<const archive::ZipDirectory> directory;
};

// The first range asked for. An install downloads the rest of the archive
// anyway, so a first range that holds the directory of most games saves a
// round trip. An update or a repair that fetches only some entries asks for
// no more than the longest end record can take (a 64 KiB comment): the
// directory then comes next, exactly, and no entry's bytes are fetched twice.
inline constexpr std::uint64_t kWholeArchiveTailBytes = 256 * 1024;
inline constexpr std::uint64_t kEntriesOnlyTailBytes = 64 * 1024 + 22;

struct TailRequest {
  std::string url;
  // As for the download itself: a silent connection counts as failed.
  std::optional<std::chrono::milliseconds> stall_timeout;
  // Called about once a second and for every piece; an error ends the fetch
  // with that error (a pause, say).
  std::function<Status()> keep_going;
  std::uint64_t first_bytes = kWholeArchiveTailBytes;
};

// GETs the archive's end with `accept: */*` and a range, then reads its
// table of contents. Fails with one of the texts above, the HTTP client's
// text (download.h) or the ZIP reader's text for an archive that cannot be
// right. At most 32 MiB of tail are fetched.
Result<RemoteArchiveTail> fetch_remote_archive_tail(const TailRequest& request);

// Whether the archive's end, fetched again, is byte for byte the one `remote`
// holds: for an archive without validator, the check that it did not change
// on the server while the rest was fetched. Any other answer is a
// difference; fails only when keep_going does (a pause).
Result<bool> remote_tail_unchanged(const TailRequest& request, const RemoteArchiveTail& remote);

}  // namespace corvelle::release
