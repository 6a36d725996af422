// WinHTTP behind http.h. WinHTTP's own habits are switched off where the
// caller must be in charge: no User-Agent (the session has no agent name),
// no Accept (no accept types), no cookies, no content decoding, no time
// limits, and redirects are followed here so their count and the failing
// URL are ours to report. TLS is the system's, with its checks left on.
// The proxy comes from the environment, then the user's settings
// (proxy_choice.h), and is chosen again for each URL of a redirect chain.
#include <windows.h>
// clang-format off
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/http_url.h"
#include "platform/internal/proxy_choice.h"
#include "platform/windows/wide_text.h"

namespace corvelle::platform {
namespace {

constexpr DWORD kReceiveBufferBytes = 512 * 1024;
constexpr const wchar_t* kInternetSettingsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct CloseInternetHandle {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, CloseInternetHandle>;

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = wide_from_utf8(name);
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  return utf8_from_wide(value);
}

std::optional<std::wstring> settings_text(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

// The values themselves, read afresh for every request: ProxyServer while
// ProxyEnable is on, and ProxyOverride. (WinHttpGetIEProxyConfigForCurrentUser
// reads a binary copy that only WinINet's own dialogs keep in step.)
std::optional<UserProxySettings> user_proxy_settings() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<UserProxySettings> settings;
  DWORD enabled = 0;
  DWORD size = sizeof enabled;
  const bool switched_on = RegGetValueW(key, nullptr, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled,
                                        &size) == ERROR_SUCCESS &&
                           enabled != 0;
  if (switched_on) {
    if (const auto server = settings_text(key, L"ProxyServer")) {
      settings = UserProxySettings{utf8_from_wide(*server),
                                   utf8_from_wide(settings_text(key, L"ProxyOverride").value_or(L""))};
    }
  }
  RegCloseKey(key);
  return settings;
}

std::optional<std::wstring> query_header(HINTERNET request, DWORD info) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::optional<std::uint64_t> parse_content_length(const std::wstring& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

bool is_followed_redirect(long status) { return status >= 300 && status < 400 && status != 304; }

tl::unexpected<HttpError> failure(HttpFailure kind, const std::string& url, std::string detail = {}) {
  return tl::unexpected(HttpError{kind, url, std::move(detail)});
}

// A session and what it was opened with. WinHTTP pools a session's
// connections, so a kept session reuses its connection to a server.
struct Session {
  InternetHandle handle;
  std::optional<std::string> proxy;
  int receive_limit = 0;
};

enum class KeepAlive { No, Yes };

struct Exchange {
  InternetHandle connection;
  InternetHandle request;
};

// The session for this URL's proxy and the request's stall limit: `session`
// itself when it was opened with both, else a new one in its place.
tl::expected<HINTERNET, HttpError> session_for(Session& session, const std::optional<std::string>& proxy,
                                               int receive_limit, const std::string& url_text) {
  if (session.handle && session.proxy == proxy && session.receive_limit == receive_limit)
    return session.handle.get();
  session.handle.reset();
  const std::wstring proxy_name = proxy ? wide_from_utf8(*proxy) : std::wstring();
  session.handle = InternetHandle(
      WinHttpOpen(nullptr, proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                  proxy ? proxy_name.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.handle) return failure(HttpFailure::Send, url_text);
  session.proxy = proxy;
  session.receive_limit = receive_limit;
  HINTERNET handle = session.handle.get();
  // Zero is "no limit" for every phase: resolving, connecting, sending,
  // receiving. A stall limit bounds each wait for the response and for data.
  WinHttpSetTimeouts(handle, 0, 0, 0, receive_limit);
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
  return handle;
}

// Sends one GET and waits for the response's head.
tl::expected<Exchange, HttpError> send_request(const HttpUrl& url, const HttpRequest& request,
                                               const ProxyEnvironment& environment,
                                               const std::optional<UserProxySettings>& user_settings,
                                               Session& kept_session, KeepAlive keep_alive) {
  Exchange exchange;
  // The proxy is chosen for this URL: a redirect to another host may need another.
  const auto proxy = choose_proxy(url, environment, user_settings);
  const int receive_limit = request.stall_timeout ? static_cast<int>(request.stall_timeout->count()) : 0;
  const auto session = session_for(kept_session, proxy, receive_limit, url.text);
  if (!session) return tl::unexpected(session.error());

  const std::wstring host = wide_from_utf8(url.host);
  exchange.connection = InternetHandle(WinHttpConnect(*session, host.c_str(), url.port, 0));
  if (!exchange.connection) return failure(HttpFailure::Send, url.text);
  const std::wstring path = wide_from_utf8(url.path_and_query);
  // The target is already percent-encoded as a browser encodes it; WinHTTP's
  // own escaping would encode more of the query (the "{}" a browser keeps).
  DWORD open_flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (url.scheme == "https") open_flags |= WINHTTP_FLAG_SECURE;
  exchange.request =
      InternetHandle(WinHttpOpenRequest(exchange.connection.get(), L"GET", path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, open_flags));
  if (!exchange.request) return failure(HttpFailure::Send, url.text);
  HINTERNET handle = exchange.request.get();

  // A single GET keeps no connection: a pooled one would outlive its
  // session handle for no gain.
  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
  if (keep_alive == KeepAlive::No) features |= WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  for (const auto& [name, value] : request.headers) {
    const std::wstring line = wide_from_utf8(name + ": " + value);
    if (!WinHttpAddRequestHeaders(handle, line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return failure(HttpFailure::Builder, url.text);
    }
  }
  if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(handle, nullptr)) {
    return failure(HttpFailure::Send, url.text);
  }
  return exchange;
}

// "Name: value" lines of the raw head, after its status line.
std::vector<std::pair<std::string, std::string>> response_headers(HINTERNET request) {
  std::vector<std::pair<std::string, std::string>> headers;
  const auto raw = query_header(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  if (!raw) return headers;
  const std::string text = utf8_from_wide(*raw);
  std::size_t start = text.find("\r\n");
  while (start != std::string::npos && start + 2 < text.size()) {
    const std::size_t end = text.find("\r\n", start + 2);
    const std::string line =
        text.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      const auto value_start = line.find_first_not_of(" \t", colon + 1);
      headers.emplace_back(line.substr(0, colon),
                           value_start == std::string::npos ? "" : line.substr(value_start));
    }
    start = end;
  }
  return headers;
}

Status deliver(const std::function<Status(const HttpResponseHead&)>& on_head, const HttpResponseHead& head) {
  return on_head ? on_head(head) : Status{};
}

tl::expected<HttpResponseHead, HttpError> get_through(Session& session, KeepAlive keep_alive,
                                                      const HttpRequest& request,
                                                      const HttpCallbacks& callbacks) {
  auto url = parse_http_url(request.url);
  if (!url) return tl::unexpected(url.error());

  const ProxyEnvironment environment = read_proxy_environment(environment_variable);
  const std::optional<UserProxySettings> user_settings = user_proxy_settings();

  for (int followed = 0;; ++followed) {
    auto exchange = send_request(*url, request, environment, user_settings, session, keep_alive);
    if (!exchange) return tl::unexpected(exchange.error());
    HINTERNET handle = exchange->request.get();

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return failure(HttpFailure::Send, url->text);
    }
    const auto location = query_header(handle, WINHTTP_QUERY_LOCATION);
    if (is_followed_redirect(static_cast<long>(status)) && location) {
      if (followed >= request.max_redirects) return failure(HttpFailure::Redirect, url->text);
      auto next = parse_http_url(resolve_location(*url, utf8_from_wide(*location)));
      if (!next) return failure(HttpFailure::Redirect, url->text);
      url = std::move(next);
      continue;
    }

    HttpResponseHead head;
    head.status = static_cast<long>(status);
    if (const auto reason = query_header(handle, WINHTTP_QUERY_STATUS_TEXT))
      head.reason = utf8_from_wide(*reason);
    if (const auto length = query_header(handle, WINHTTP_QUERY_CONTENT_LENGTH)) {
      head.content_length = parse_content_length(*length);
    }
    head.headers = response_headers(handle);
    if (auto accepted = deliver(callbacks.on_head, head); !accepted) {
      return failure(HttpFailure::Aborted, url->text, accepted.error());
    }

    std::vector<std::byte> buffer(kReceiveBufferBytes);
    std::uint64_t received = 0;
    for (;;) {
      // WinHTTP's reads block, so a pause is noticed between them; a silent
      // connection still ends within the stall limit.
      if (callbacks.keep_going) {
        if (auto going = callbacks.keep_going(); !going)
          return failure(HttpFailure::Aborted, url->text, going.error());
      }
      // Only what has arrived is asked for: a read of more can wait for its
      // whole buffer (Wine's does), and a stall then loses what it held.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(handle, &available)) return failure(HttpFailure::Body, url->text);
      if (available == 0) break;
      DWORD got = 0;
      if (!WinHttpReadData(handle, buffer.data(), std::min(available, kReceiveBufferBytes), &got)) {
        return failure(HttpFailure::Body, url->text);
      }
      if (got == 0) break;
      received += got;
      if (!callbacks.on_chunk) continue;
      if (auto written = callbacks.on_chunk(std::span<const std::byte>(buffer.data(), got)); !written) {
        return failure(HttpFailure::Aborted, url->text, written.error());
      }
    }
    // A connection closed before the declared length is a cut body, however
    // quietly the library ended the read.
    if (head.content_length && received < *head.content_length) return failure(HttpFailure::Body, url->text);
    return head;
  }
}

}  // namespace

tl::expected<HttpResponseHead, HttpError> http_get(const HttpRequest& request,
                                                   const HttpCallbacks& callbacks) {
  Session session;
  return get_through(session, KeepAlive::No, request, callbacks);
}

struct HttpSession::Kept {
  Session session;
};

HttpSession::HttpSession() : m_kept(std::make_unique<Kept>()) {}
HttpSession::~HttpSession() = default;

tl::expected<HttpResponseHead, HttpError> HttpSession::get(const HttpRequest& request,
                                                           const HttpCallbacks& callbacks) {
  return get_through(m_kept->session, KeepAlive::Yes, request, callbacks);
}

}  // namespace corvelle::platform
