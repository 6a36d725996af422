#pragma once
// The note kept beside a partial download, so that a later attempt, in this
// run or after a restart, knows whether the bytes on disk belong to the file
// the server offers now: the archive's URL, the server's validator for it
// (a strong ETag, else Last-Modified) and its length when declared. A
// download over several connections also notes which spans of the file are
// in, since its file then has holes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/http.h"
#include "release/internal/arrived_spans.h"

namespace corvelle::release {

struct DownloadRecord {
  std::string url;
  std::string validator;  // empty: the server gave none, so nothing can be resumed
  std::optional<std::uint64_t> length;
  // None: the file's whole length is in place, from its first byte.
  std::optional<std::vector<ByteSpan>> spans;
};

// The record a response describes. A weak ETag never serves: a range request
// needs a validator that changes with every byte.
DownloadRecord record_of_response(const std::string& url, const platform::HttpResponseHead& head);

// Nothing when the file is missing or not a record of ours.
std::optional<DownloadRecord> read_download_record(const std::filesystem::path& file);
Status write_download_record(const std::filesystem::path& file, const DownloadRecord& record);

}  // namespace corvelle::release
