// libcurl behind http.h. curl's own habits are switched off where the caller
// must be in charge: its default Accept header goes, no User-Agent or
// Accept-Encoding is ever added, and bodies are never decoded.
#include <curl/curl.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/http.h"
#include "platform/internal/proxy_choice.h"
#include "platform/internal/url_text.h"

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
  std::string text;  // as curl writes it back (scheme and host lower-case, "/" path)
  std::string scheme;
};

tl::expected<ParsedUrl, HttpError> written_back(CURLU* handle) {
  char* text = nullptr;
  char* scheme = nullptr;
  if (curl_url_get(handle, CURLUPART_URL, &text, 0) != CURLUE_OK ||
      curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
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

// A text that is no URL at all gives "builder error" alone; a URL of a scheme
// other than http or https names the URL.
tl::expected<ParsedUrl, HttpError> parse_url(const std::string& url) {
  CurlPtr<CURLU> handle(curl_url());
  const std::string standard = standard_url_text(url);
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_URL, standard.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return tl::unexpected(HttpError{HttpFailure::Builder, {}, {}});
  }
  return written_back(handle.get());
}

// A redirect's Location, absolute or relative to the URL that answered.
tl::expected<ParsedUrl, HttpError> resolve_redirect(const std::string& base, const std::string& location) {
  CurlPtr<CURLU> handle(curl_url());
  const std::string standard = standard_url_text(location);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_URL, standard.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return tl::unexpected(HttpError{HttpFailure::Builder, {}, {}});
  }
  return written_back(handle.get());
}

// Chosen anew for every hop of a redirect chain, because one chain can pass
// from http to https; the variables are read as the WinHTTP client reads
// them (proxy_choice.h). curl reads them itself only for the first URL and
// leaves upper-case HTTP_PROXY alone (a CGI program could be fed one through
// a request header); a desktop program has no such risk and the variable is
// widely set in that spelling. The values go to curl whole, credentials and
// socks schemes included, and curl matches NO_PROXY. An empty proxy is none.
struct ProxyChoice {
  std::string proxy;
  std::string bypass;
};

ProxyChoice proxy_for_scheme(const std::string& scheme) {
  const ProxyEnvironment environment =
      read_proxy_environment([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      });
  ProxyChoice choice;
  const auto& by_scheme = scheme == "https" ? environment.https_proxy : environment.http_proxy;
  choice.proxy = by_scheme.value_or(environment.all_proxy.value_or(""));
  choice.bypass = environment.no_proxy.value_or("");
  return choice;
}

// One hop of a redirect chain. Its response is either a redirect, whose
// head and body are passed over, or the final one, handed to the callbacks.
class Transfer {
 public:
  Transfer(CURL* handle, const HttpCallbacks& callbacks,
           std::optional<std::chrono::milliseconds> stall_timeout)
      : m_handle(handle), m_callbacks(callbacks), m_stall_timeout(stall_timeout) {}

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count)) ? size * count : 0;
  }
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->body(data, size * count) ? size * count : 0;
  }
  // curl calls this about once a second even when nothing arrives, which is
  // what lets a silent connection be noticed at all; non-zero aborts.
  static int on_tick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->tick() ? 0 : 1;
  }

  bool head_delivered() const { return m_head_delivered; }
  const HttpResponseHead& head() const { return m_head; }
  const std::optional<std::string>& callback_error() const { return m_callback_error; }
  // The Location of a redirect answer; empty for a final answer.
  const std::optional<std::string>& redirect_location() const { return m_redirect_location; }

  // An empty body never reaches on_body; the head still goes out.
  bool finish() { return m_redirect_location || m_head_delivered || deliver_head(); }

 private:
  bool header_line(std::string_view line) {
    m_last_activity = std::chrono::steady_clock::now();
    if (line.starts_with("HTTP/")) {
      m_reason.clear();
      m_location.reset();
      m_headers.clear();
      // "HTTP/1.1 200 OK": the reason is what follows the second space.
      const auto first_space = line.find(' ');
      const auto second_space =
          first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
      if (second_space != std::string_view::npos)
        m_reason = std::string(without_line_end(line.substr(second_space + 1)));
      return true;
    }
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      m_headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(without_line_end(line.substr(colon + 1))));
    }
    if (!m_location && line.size() >= 9 && equals_ignoring_case(line.substr(0, 9), "location:")) {
      m_location = std::string(without_line_end(line.substr(9)));
    }
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
      if (status < 200) return true;  // informational: the real head follows
      if (status >= 300 && status < 400 && status != 304 && m_location) {
        m_redirect_location = m_location;
        return true;
      }
      return deliver_head();
    }
    return true;
  }

  static std::string_view without_line_end(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
  }

  bool tick() {
    if (m_stall_timeout && std::chrono::steady_clock::now() - m_last_activity > *m_stall_timeout)
      return false;
    if (!m_callbacks.keep_going) return true;
    auto going = m_callbacks.keep_going();
    if (!going) {
      m_callback_error = going.error();
      return false;
    }
    return true;
  }

  bool body(const char* data, size_t length) {
    m_last_activity = std::chrono::steady_clock::now();
    if (m_redirect_location) return true;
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
    head.headers = m_headers;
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
  std::optional<std::chrono::milliseconds> m_stall_timeout;
  std::chrono::steady_clock::time_point m_last_activity = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, std::string>> m_headers;
  std::string m_reason;
  std::optional<std::string> m_location;
  std::optional<std::string> m_redirect_location;
  bool m_head_delivered = false;
  std::optional<std::string> m_callback_error;
  HttpResponseHead m_head;
};

// A proxy that refuses the tunnel (CONNECT answered with 502, say) never let
// the request reach the server: that is a failure to send it, whatever body
// the proxy sent along.
HttpError classify_failure(CURLcode code, const Transfer& transfer, const std::string& url) {
  if (transfer.callback_error()) return {HttpFailure::Aborted, url, *transfer.callback_error()};
  if (code == CURLE_URL_MALFORMAT) return {HttpFailure::Builder, url, {}};
  if (transfer.head_delivered()) return {HttpFailure::Body, url, {}};
  return {HttpFailure::Send, url, {}};
}

void set_constant_options(CURL* curl, curl_slist* headers) {
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, hop by hop, so that each hop gets its own proxy.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // No time limit anywhere; curl's connect phase has a default one, so give
  // it the largest it takes. Keep-alive probes still notice a dead peer.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // A proxy's answer to CONNECT is not the server's answer.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::on_tick);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// One GET on `curl`, a handle fresh or reset, whose connection cache may
// already hold a connection to the server.
tl::expected<HttpResponseHead, HttpError> get_on(CURL* curl, const ParsedUrl& parsed,
                                                 const HttpRequest& request, const HttpCallbacks& callbacks) {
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
  set_constant_options(curl, headers.get());

  ParsedUrl url = parsed;
  for (int redirects_followed = 0;; ++redirects_followed) {
    const ProxyChoice proxy = proxy_for_scheme(url.scheme);
    Transfer transfer(curl, callbacks, request.stall_timeout);
    curl_easy_setopt(curl, CURLOPT_URL, url.text.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy.bypass.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) return tl::unexpected(classify_failure(code, transfer, url.text));
    if (!transfer.finish()) return tl::unexpected(classify_failure(CURLE_WRITE_ERROR, transfer, url.text));
    if (!transfer.redirect_location()) return transfer.head();

    if (redirects_followed == request.max_redirects) {
      return tl::unexpected(HttpError{HttpFailure::Redirect, url.text, {}});
    }
    auto next = resolve_redirect(url.text, *transfer.redirect_location());
    if (!next) return tl::unexpected(HttpError{HttpFailure::Redirect, url.text, {}});
    url = std::move(*next);
  }
}

}  // namespace

tl::expected<HttpResponseHead, HttpError> http_get(const HttpRequest& request,
                                                   const HttpCallbacks& callbacks) {
  initialise_curl_once();
  auto parsed = parse_url(request.url);
  if (!parsed) return tl::unexpected(parsed.error());
  CurlPtr<CURL> handle(curl_easy_init());
  if (!handle) return tl::unexpected(HttpError{HttpFailure::Send, parsed->text, {}});
  return get_on(handle.get(), *parsed, request, callbacks);
}

// curl keeps its connections in the easy handle, and curl_easy_reset leaves
// them there while it clears every option of the GET before.
struct HttpSession::Kept {
  CurlPtr<CURL> handle;
};

HttpSession::HttpSession() : m_kept(std::make_unique<Kept>()) {}
HttpSession::~HttpSession() = default;

tl::expected<HttpResponseHead, HttpError> HttpSession::get(const HttpRequest& request,
                                                           const HttpCallbacks& callbacks) {
  initialise_curl_once();
  auto parsed = parse_url(request.url);
  if (!parsed) return tl::unexpected(parsed.error());
  if (m_kept->handle) {
    curl_easy_reset(m_kept->handle.get());
  } else {
    m_kept->handle.reset(curl_easy_init());
  }
  if (!m_kept->handle) return tl::unexpected(HttpError{HttpFailure::Send, parsed->text, {}});
  return get_on(m_kept->handle.get(), *parsed, request, callbacks);
}

}  // namespace corvelle::platform
