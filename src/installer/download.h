#pragma once
// Streams a game archive from its URL into a file, hashing it on the way.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "installer/progress.h"
#include "platform/http.h"

namespace corvelle::installer {

inline constexpr const char* kBuilderError = "builder error";
inline constexpr const char* kSendError = "error sending request";
inline constexpr const char* kRedirectError = "error following redirect";
inline constexpr const char* kBodyError = "error decoding response body";

struct DownloadedArchive {
  std::uint64_t size = 0;
  std::string sha256_hex;  // empty unless asked for
};

enum class Checksum { Skip, Compute };

// The page's text for a failed GET: the kind's phrase, then " for url (URL)"
// when the URL is known (never for an interrupted body).
std::string http_error_text(const platform::HttpError& error);

// GET `url` with `accept: */*` only, body written to `file` (created or
// truncated) as it arrives. The status code is not looked at.
Result<DownloadedArchive> download_archive(const std::string& url, const std::filesystem::path& file,
                                           Checksum checksum, ProgressReporter& progress);

}  // namespace corvelle::installer
