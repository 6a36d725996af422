// libcurl behind http.h. curl's own habits are switched off where the caller
// must be in charge: its default Accept header goes, no User-Agent or
// Accept-Encoding is ever added, and bodies are never decoded.
#include <curl/curl.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/http.h"

namespace corvelle::platform {
namespace {

constexpr long kReceiveBufferBytes = 512 * 1024;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(char* text) const { curl_free(text); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct ParsedUrl {
  std::string text;    // as curl writes it back (scheme and host lower-case, "/" path)
  std::string scheme;
};

// A text that is no URL at all gives "builder error" alone; a URL of a scheme
// other than http or https names the URL.
tl::expected<ParsedUrl, HttpError> parse_url(const std::string& url) {
  CurlPtr<CURLU> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return tl::unexpected(HttpError{HttpFailure::Builder, {}, {}});
  }
  char* text = nullptr;
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK ||
      curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    curl_free(text);
    return tl::unexpected(HttpError{HttpFailure::Builder, {}, {}});
  }
  ParsedUrl parsed{text, scheme};
  curl_free(text);
  curl_free(scheme);
  if (parsed.scheme != "http" && parsed.scheme != "https") {
    return tl::unexpected(HttpError{HttpFailure::Builder, parsed.text, {}});
  }
  return parsed;
}

// curl leaves upper-case HTTP_PROXY alone for http URLs (a CGI program could
// be fed one through a request header); a desktop program has no such risk
// and the variable is widely set in that spelling.
const char* upper_case_http_proxy(const std::string& scheme) {
  if (scheme != "http") return nullptr;
  const char* lower = std::getenv("http_proxy");
  if (lower != nullptr && *lower != '\0') return nullptr;
  const char* upper = std::getenv("HTTP_PROXY");
  if (upper == nullptr || *upper == '\0') return nullptr;
  return upper;
}

class Transfer {
 public:
  Transfer(CURL* handle, const HttpCallbacks& callbacks) : m_handle(handle), m_callbacks(callbacks) {}

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count)) ? size * count : 0;
  }
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->body(data, size * count) ? size * count : 0;
  }

  bool head_delivered() const { return m_head_delivered; }
  const HttpResponseHead& head() const { return m_head; }
  const std::optional<std::string>& callback_error() const { return m_callback_error; }

  // An empty body never reaches on_body; the head still goes out.
  bool finish() { return m_head_delivered || deliver_head(); }

 private:
  bool header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      m_reason.clear();
      m_location_seen = false;
      // "HTTP/1.1 200 OK": the reason is what follows the second space.
      const auto first_space = line.find(' ');
      const auto second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
      if (second_space != std::string_view::npos) {
        auto reason = line.substr(second_space + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
        m_reason = std::string(reason);
      }
      return true;
    }
    if (line.size() >= 9 && equals_ignoring_case(line.substr(0, 9), "location:")) m_location_seen = true;
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
      const bool informational = status < 200;
      const bool followed = status >= 300 && status < 400 && status != 304 && m_location_seen;
      if (!informational && !followed) return deliver_head();
    }
    return true;
  }

  bool body(const char* data, size_t length) {
    if (!m_head_delivered && !deliver_head()) return false;
    if (length == 0 || !m_callbacks.on_chunk) return true;
    auto written = m_callbacks.on_chunk(std::span(reinterpret_cast<const std::byte*>(data), length));
    if (!written) {
      m_callback_error = written.error();
      return false;
    }
    return true;
  }

  bool deliver_head() {
    if (m_head_delivered) return true;
    m_head_delivered = true;
    HttpResponseHead& head = m_head;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &head.status);
    head.reason = m_reason;
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    if (!m_callbacks.on_head) return true;
    auto accepted = m_callbacks.on_head(head);
    if (!accepted) {
      m_callback_error = accepted.error();
      return false;
    }
    return true;
  }

  CURL* m_handle;
  const HttpCallbacks& m_callbacks;
  std::string m_reason;
  bool m_location_seen = false;
  bool m_head_delivered = false;
  std::optional<std::string> m_callback_error;
  HttpResponseHead m_head;
};

std::string effective_url(CURL* handle, const std::string& fallback) {
  char* url = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) return url;
  return fallback;
}

HttpError classify_failure(CURLcode code, CURL* handle, const Transfer& transfer, const std::string& url) {
  if (transfer.callback_error()) return {HttpFailure::Aborted, url, *transfer.callback_error()};
  switch (code) {
    case CURLE_URL_MALFORMAT: return {HttpFailure::Builder, url, {}};
    case CURLE_TOO_MANY_REDIRECTS: return {HttpFailure::Redirect, effective_url(handle, url), {}};
    default: break;
  }
  if (transfer.head_delivered()) return {HttpFailure::Body, effective_url(handle, url), {}};
  return {HttpFailure::Send, effective_url(handle, url), {}};
}

}  // namespace

tl::expected<HttpResponseHead, HttpError> http_get(const HttpRequest& request, const HttpCallbacks& callbacks) {
  initialise_curl_once();
  auto parsed = parse_url(request.url);
  if (!parsed) return tl::unexpected(parsed.error());

  CurlPtr<CURL> handle(curl_easy_init());
  if (!handle) return tl::unexpected(HttpError{HttpFailure::Send, parsed->text, {}});
  CURL* curl = handle.get();

  curl_slist* raw_headers = nullptr;
  bool accept_given = false;
  for (const auto& [name, value] : request.headers) {
    accept_given = accept_given || equals_ignoring_case(name, "accept");
    // "Name;" is curl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    raw_headers = curl_slist_append(raw_headers, line.c_str());
  }
  if (!accept_given) raw_headers = curl_slist_append(raw_headers, "Accept:");
  CurlPtr<curl_slist> headers(raw_headers);

  Transfer transfer(curl, callbacks);
  curl_easy_setopt(curl, CURLOPT_URL, parsed->text.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // No time limit anywhere; curl's connect phase has a default one, so give
  // it the largest it takes. Keep-alive probes still notice a dead peer.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  if (const char* proxy = upper_case_http_proxy(parsed->scheme)) curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) return tl::unexpected(classify_failure(code, curl, transfer, parsed->text));
  if (!transfer.finish()) return tl::unexpected(classify_failure(CURLE_WRITE_ERROR, curl, transfer, parsed->text));

  return transfer.head();
}

}  // namespace corvelle::platform
