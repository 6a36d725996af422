#pragma once
// One HTTP GET, streamed. The caller chooses every header that is sent; the
// client adds none of its own (no user-agent, no accept-encoding) and never
// decodes the body. Proxies come from the environment, TLS from the system.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace corvelle::platform {

// The status codes that downloads act on, and how many redirects a request
// follows at most.
inline constexpr long kHttpOk = 200;
inline constexpr long kHttpPartialContent = 206;
inline constexpr long kHttpRangeNotSatisfiable = 416;
inline constexpr int kMaxRedirects = 10;

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  int max_redirects = kMaxRedirects;
  // A transfer that receives nothing (no header line, no body byte) for this
  // long is given up as a failure to send or an interrupted body; one that
  // still moves, however slowly, is never cut. None: no limit.
  std::optional<std::chrono::milliseconds> stall_timeout = std::nullopt;
};

struct HttpResponseHead {
  long status = 0;
  std::string reason;                           // reason phrase, may be empty (HTTP/2)
  std::optional<std::uint64_t> content_length;  // when the server declared one
  // Every header line of the final response as received, in order.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (any letter case), without outer blanks.
  std::optional<std::string> header(std::string_view name) const;
};

enum class HttpFailure {
  Builder,   // the URL is not usable
  Send,      // connect, resolve, TLS or protocol failure before the response
  Redirect,  // more redirects than allowed
  Body,      // the body was interrupted
  Aborted,   // a callback returned an error; its text is in `detail`
};

struct HttpError {
  HttpFailure kind;
  std::string url;     // the URL that failed, when known
  std::string detail;  // for Aborted: the callback's error text
};

struct HttpCallbacks {
  // Called once, when the final response's headers have arrived.
  std::function<Status(const HttpResponseHead&)> on_head;
  // Called for every non-empty piece of the body, in order.
  std::function<Status(std::span<const std::byte>)> on_chunk;
  // Called about once a second while the transfer runs, whether or not data
  // arrives, so that the caller can stop a transfer that is waiting.
  std::function<Status()> keep_going;
};

tl::expected<HttpResponseHead, HttpError> http_get(const HttpRequest& request,
                                                   const HttpCallbacks& callbacks);

// GETs made one after another through one session reuse its connection to
// the server while the server keeps it open, so that a download fetching its
// spans one by one pays for one connection, not one per span. A body left
// unread (a callback's error) closes that connection; the next GET opens
// another. One thread at a time.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  tl::expected<HttpResponseHead, HttpError> get(const HttpRequest& request, const HttpCallbacks& callbacks);

 private:
  struct Kept;  // the client library's handles
  std::unique_ptr<Kept> m_kept;
};

}  // namespace corvelle::platform
