#pragma once
// Streams a game archive from its URL into a file, hashing it on the way.
// The file survives drops, stalls, pauses and restarts: a later attempt goes
// on from its end when the server still offers the same file (download_record.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "archive/zip_archive.h"
#include "common/result.h"
#include "platform/http.h"
#include "release/release.h"

namespace corvelle::release {

inline constexpr const char* kBuilderError = "builder error";
inline constexpr const char* kSendError = "error sending request";
inline constexpr const char* kRedirectError = "error following redirect";
inline constexpr const char* kBodyError = "error decoding response body";

struct DownloadedArchive {
  std::uint64_t size = 0;
  std::string sha256_hex;  // empty unless asked for
  // The file is the archive a KnownArchive described, every byte of it.
  bool as_known = false;
};

// The archive as its end, fetched first, describes it (remote_archive_tail.h).
// The download then asks, by this validator, for the same file only, and only
// for the bytes before the tail, which it already holds.
struct KnownArchive {
  std::string validator;
  const archive::ZipTail& tail;
};

// Told how the file fills, for a reader that follows it (an unpacking that
// runs beside the download); from the downloading threads, one at a time.
struct DownloadWatch {
  // The file's first N bytes are in place and are the known archive's; N
  // never goes back while the file stays the known archive.
  std::function<void(std::uint64_t)> in_place;
  // Called once, when the server sends another file or will not continue
  // this one: what in_place said no longer holds, and never will again.
  std::function<void()> not_as_known;
};

enum class Checksum { Skip, Compute };

// The partial (then whole) archive and the record beside it.
struct DownloadPlace {
  std::filesystem::path file;
  std::filesystem::path record;
};

// The page's text for a failed GET: the kind's phrase, then " for url (URL)"
// when the URL is known (never for an interrupted body).
std::string http_error_text(const platform::HttpError& error);

// The size of a partial or whole download; 0 when there is none.
std::uint64_t file_size_or_zero(const std::filesystem::path& file);

// GET `url` with `accept: */*` into `place.file`. What the file already holds
// is kept and completed with a range request when the record says it is the
// same URL and the server confirms, through If-Range, that the file did not
// change; otherwise the download starts from its first byte. A connection
// that fails, drops or stays silent too long is tried again after a wait
// (download_timing.h); after the last try its error is the answer. The
// status code of a whole answer is not looked at.
// With `known`, the partial file is kept only when its record names the same
// validator and length, and every request carries a range and If-Range; any
// other answer than the range asked for makes it a whole download as above.
// A known archive from kSeveralConnectionsFrom on comes over several
// connections (span_download.h), its record then noting the spans that are in.
Result<DownloadedArchive> download_archive(const std::string& url, const DownloadPlace& place,
                                           Checksum checksum, ProgressReporter& progress,
                                           const PauseSignal& pause, const KnownArchive* known = nullptr,
                                           const DownloadWatch* watch = nullptr);

}  // namespace corvelle::release
