/*
 * Runs one GET whose callbacks feed each chunk to the file, then to the hash when asked, then to
 * the byte count behind the progress reports. The callbacks hold references to locals of
 * download_archive, which stay alive because the request finishes inside it. Failures come back as
 * text: file errors as they are, HTTP errors through http_error_text.
 */
#include "installer/download.h"

#include "installer/file_ops.h"
#include "installer/sha256.h"

namespace corvelle::installer {

namespace {

constexpr int kMaxRedirects = 10;

std::string with_url(const char* phrase, const std::string& url) {
  if (url.empty()) return phrase;
  return std::string(phrase) + " for url (" + url + ")";
}

}  // namespace

std::string http_error_text(const platform::HttpError& error) {
  switch (error.kind) {
    case platform::HttpFailure::Builder: return with_url(kBuilderError, error.url);
    case platform::HttpFailure::Send: return with_url(kSendError, error.url);
    case platform::HttpFailure::Redirect: return with_url(kRedirectError, error.url);
    case platform::HttpFailure::Body: return kBodyError;
    // Aborted brings its own text, passed on without a phrase or URL.
    case platform::HttpFailure::Aborted: return error.detail;
  }
  return error.detail;
}

Result<DownloadedArchive> download_archive(const std::string& url, const std::filesystem::path& file,
                                           Checksum checksum, ProgressReporter& progress) {
  auto output = TRY(OutputFile::create(file, 0600));

  Sha256 hash;
  ProgressState state;
  platform::HttpRequest request{url, {{"accept", "*/*"}}, kMaxRedirects};
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    state.total_bytes = head.content_length;
    // Reported at once, so the total is shown before the first chunk arrives.
    progress.report(Phase::Download, state, Urgency::Always);
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    // Writing comes first: a failed chunk is neither hashed nor counted.
    if (auto written = output.write(chunk); !written) return written;
    if (checksum == Checksum::Compute) hash.update(chunk);
    state.received_bytes += chunk.size();
    progress.report(Phase::Download, state, Urgency::Throttled);
    return {};
  };
  if (auto response = platform::http_get(request, callbacks); !response) {
    return fail(http_error_text(response.error()));
  }
  // Closing can still fail, so it precedes the final report, which is unthrottled to show the full
  // byte count.
  TRY(output.close());
  progress.report(Phase::Download, state, Urgency::Always);
  return DownloadedArchive{state.received_bytes, checksum == Checksum::Compute ? hash.finish_hex() : std::string()};
}

}  // namespace corvelle::installer
