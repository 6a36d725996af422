// The user's own proxy settings (the Internet Settings key) serve requests
// when no proxy variable is set; ProxyOverride names hosts that go direct.
// cpp-httplib brings winsock2.h, which must come before windows.h.
#include <httplib.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/http.h"

namespace corvelle::platform {
namespace {

constexpr const wchar_t* kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A loopback HTTP server on its own thread that gives one fixed text to GET requests and counts
// them. The text tells which server answered, so the same class plays both proxy and origin.
class Server {
 public:
  explicit Server(std::string answer) {
    // A request to a proxy carries the whole URL as its target, so the pattern cannot insist on a
    // leading slash.
    m_server.Get(R"(.*)", [this, answer](const httplib::Request&, httplib::Response& response) {
      ++m_requests;
      response.set_content(answer, "text/plain");
    });
    // Binding happens before the thread starts, so the port chosen by the system is known as soon
    // as the constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    // Stopping makes the listening call return; without it join would wait forever.
    m_server.stop();
    m_thread.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  int requests() const { return m_requests.load(); }

 private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  // Atomic because the server's threads count while the test thread reads.
  std::atomic<int> m_requests{0};
};

// Sets the user's proxy for the test and puts the previous values back.
class UserProxy {
 public:
  UserProxy(const std::wstring& server, const std::wstring& override_list) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                    nullptr);
    // The old values are read before any is overwritten.
    for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"}) save(name);
    const DWORD enable = 1;
    RegSetValueExW(m_key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                   sizeof enable);
    set_text(L"ProxyServer", server);
    set_text(L"ProxyOverride", override_list);
  }
  ~UserProxy() {
    // A value that was absent is deleted again, so it does not stay behind as a setting the user
    // never had.
    for (const auto& [name, saved] : m_saved) {
      if (saved.present) {
        RegSetValueExW(m_key, name.c_str(), 0, saved.type, saved.bytes.data(),
                       static_cast<DWORD>(saved.bytes.size()));
      } else {
        RegDeleteValueW(m_key, name.c_str());
      }
    }
    RegCloseKey(m_key);
  }

 private:
  struct Saved {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
  };
  void save(const wchar_t* name) {
    Saved saved;
    DWORD size = 0;
    // The first query learns the size, the second fetches the bytes. If either fails, present
    // stays false.
    if (RegQueryValueExW(m_key, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
      saved.bytes.resize(size);
      saved.present =
          RegQueryValueExW(m_key, name, nullptr, &saved.type, saved.bytes.data(), &size) == ERROR_SUCCESS;
    }
    m_saved.emplace_back(name, std::move(saved));
  }
  void set_text(const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminating null: "abc" gives (3 + 1) * 2 = 8.
    RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  HKEY m_key = nullptr;
  std::vector<std::pair<std::wstring, Saved>> m_saved;
};

std::string body_of(const std::string& url) {
  std::string body;
  HttpCallbacks callbacks;
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  };
  const auto result = http_get({url, {{"accept", "*/*"}}, 10}, callbacks);
  // A failed request becomes a text that neither server sends, so it shows up in the comparison.
  return result ? body : "(failed)";
}

TEST(HttpUserProxy, TheUsersProxyServesWhatTheEnvironmentLeavesUnset) {
  // The C runtime keeps its own copy of the environment, which SetEnvironmentVariableW does not
  // update, so both are cleared.
  for (const wchar_t* name : {L"http_proxy", L"HTTP_PROXY", L"https_proxy", L"HTTPS_PROXY", L"all_proxy",
                              L"ALL_PROXY", L"no_proxy", L"NO_PROXY"}) {
    SetEnvironmentVariableW(name, nullptr);
    _wputenv_s(name, L"");
  }
  const Server proxy("from proxy");
  const Server origin("from origin");
  const std::wstring proxy_address(proxy.address().begin(), proxy.address().end());
  // The origin's address matches 127.0.0.*, while game-host.invalid matches neither entry. Being
  // declared after the servers, the settings are restored before the servers stop.
  const UserProxy settings(L"http=" + proxy_address, L"<local>;127.0.0.*");

  // The .invalid domain is reserved and does not resolve, so an answer shows that the request went
  // to a proxy.
  EXPECT_EQ(body_of("http://game-host.invalid/files/game.zip"), "from proxy");
  EXPECT_EQ(proxy.requests(), 1);
  // Bypassed by ProxyOverride: straight to the origin.
  EXPECT_EQ(body_of("http://" + origin.address() + "/files/game.zip"), "from origin");
  EXPECT_EQ(proxy.requests(), 1);

  // A variable that is set wins: this one sends the request to the origin
  // server as if it were a proxy.
  _wputenv_s(L"HTTP_PROXY", std::wstring(origin.address().begin(), origin.address().end()).c_str());
  EXPECT_EQ(body_of("http://game-host.invalid/files/game.zip"), "from origin");
  // The variable belongs to the whole process and would otherwise reach later tests.
  _wputenv_s(L"HTTP_PROXY", L"");
  EXPECT_EQ(proxy.requests(), 1);
}

}  // namespace
}  // namespace corvelle::platform
