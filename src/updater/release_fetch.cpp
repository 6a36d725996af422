/*
 * Fetches the update document as text and the release as bytes over HTTP. Both functions give
 * http_get callbacks that judge the status in on_head and gather the body in on_chunk, and both
 * turn its error into text with http_error_text. The download also emits events: started before
 * the first non-empty chunk, progress for each such chunk, and finished once http_get has
 * succeeded.
 */
#include "updater/internal/release_fetch.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace corvelle::updater {
namespace {

// Takes in 204, which fetch_update_document then handles as its own case.
bool is_success(long status) { return status >= 200 && status <= 299; }

// HTTP/2 carries no reason phrase; the failure text still names one.
std::string_view canonical_reason(long status) {
  switch (status) {
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 410:
      return "Gone";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      // An empty text makes download_failed_text show the number alone, as in `418`.
      return "";
  }
}

std::vector<std::pair<std::string, std::string>> headers(const char* accept, std::string_view version) {
  return {{"Accept", accept}, {"User-Agent", updater_user_agent(version)}};
}

}  // namespace

std::string updater_user_agent(std::string_view version) {
  return "corvelle-updater/" + std::string(version);
}

std::string http_error_text(const platform::HttpError& error) {
  switch (error.kind) {
    case platform::HttpFailure::Builder:
      return "invalid request URL: " + error.url;
    case platform::HttpFailure::Send:
      return "error sending request for url (" + error.url + ")" +
             (error.detail.empty() ? "" : ": " + error.detail);
    case platform::HttpFailure::Redirect:
      return "too many redirects for url (" + error.url + ")";
    case platform::HttpFailure::Body:
      return "error reading the response body from url (" + error.url + ")" +
             (error.detail.empty() ? "" : ": " + error.detail);
    case platform::HttpFailure::Aborted:
      // The detail is the whole message here; no URL is put around it.
      return error.detail;
  }
  return error.detail;
}

namespace {
// "Download request failed with status: `404 Not Found`".
std::string download_failed_text(long status, std::string_view reason) {
  // The reason sent by the server wins; the table is used only when that is empty.
  if (reason.empty()) reason = canonical_reason(status);
  std::string status_text = std::to_string(status);
  if (!reason.empty()) status_text += " " + std::string(reason);
  return std::string(kDownloadFailedPrefix) + "`" + status_text + "`";
}
}  // namespace

// An empty optional means that the server answered 204 and has no update. An empty body with
// status 200 is still returned as text, and fails later in the JSON parser.
Result<std::optional<std::string>> fetch_update_document(const std::string& url, std::string_view version) {
  platform::HttpRequest request{url, headers("application/json", version)};
  std::string body;
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [](const platform::HttpResponseHead& head) -> Status {
    if (!is_success(head.status)) return fail(kCouldNotFetchRelease);
    return {};
  };
  // The body is captured by reference and grows in place; chunks may split the JSON anywhere, so
  // it is parsed only after the whole transfer.
  callbacks.on_chunk = [&body](std::span<const std::byte> chunk) -> Status {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  };
  auto head = platform::http_get(request, callbacks);
  if (!head) return fail(http_error_text(head.error()));
  if (head->status == 204) return std::optional<std::string>();
  return std::optional<std::string>(std::move(body));
}

Result<std::vector<std::byte>> download_release(const std::string& url, std::string_view version,
                                                EventSink& events) {
  platform::HttpRequest request{url, headers("application/octet-stream", version)};
  std::vector<std::byte> bytes;
  nlohmann::json content_length;  // null when the server declared none
  bool started = false;
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    if (!is_success(head.status)) return fail(download_failed_text(head.status, head.reason));
    if (head.content_length) {
      content_length = *head.content_length;
      // The declared length is only a hint that saves regrowing the vector, so the reservation
      // stops at 512u << 20, which is 536870912 bytes. A longer body is still accepted, because
      // insert grows the vector as needed.
      bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*head.content_length, 512u << 20)));
    }
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    // An empty chunk must not count as the start of the download.
    if (chunk.empty()) return {};
    if (!started) {
      started = true;
      // Sent with the first data and not from on_head, so a successful response without a body
      // emits finished alone.
      events.emit(kDownloadEvent, {{"event", "started"}, {"contentLength", content_length}});
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    // The length is that of this chunk, not a running total: chunks of 1000 and 500 bytes are
    // reported as 1000 and 500, and the listener adds them up.
    events.emit(kDownloadEvent, {{"event", "progress"}, {"chunkLength", chunk.size()}});
    return {};
  };
  auto head = platform::http_get(request, callbacks);
  // On failure the bytes gathered so far are dropped and no finished event is sent.
  if (!head) return fail(http_error_text(head.error()));
  events.emit(kDownloadEvent, {{"event", "finished"}});
  return bytes;
}

}  // namespace corvelle::updater
