#pragma once
// A plain HTTP server on 127.0.0.1 (a free port) that answers every GET with
// the same bytes, for the launcher to download a game archive from.
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

namespace corvelle::testing {

class OneFileServer {
 public:
  explicit OneFileServer(std::string body);
  ~OneFileServer();
  OneFileServer(const OneFileServer&) = delete;
  OneFileServer& operator=(const OneFileServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  int requests_served() const { return m_served; }

 private:
  void serve();

  std::string m_body;
  SOCKET m_listener = INVALID_SOCKET;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_served{0};
  std::thread m_thread;
};

}  // namespace corvelle::testing
