#pragma once
// A plain HTTP server on 127.0.0.1 (a free port) that answers every GET with
// the same bytes, for the launcher to download a game archive from. It can
// hold each answer halfway until the test lets it go, to keep a download
// running.
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace corvelle::testing {

enum class Delivery { Whole, HoldHalfway };

class OneFileServer {
 public:
  explicit OneFileServer(std::string body, Delivery delivery = Delivery::Whole);
  ~OneFileServer();
  OneFileServer(const OneFileServer&) = delete;
  OneFileServer& operator=(const OneFileServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  int requests_served() const { return m_served; }
  int requests_started() const { return m_started; }
  // Lets held answers finish.
  void release() { m_released = true; }

 private:
  void serve();
  void answer(SOCKET client);

  std::string m_body;
  Delivery m_delivery;
  SOCKET m_listener = INVALID_SOCKET;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_served{0};
  std::atomic<int> m_started{0};
  std::atomic<bool> m_released{false};
  std::thread m_thread;
  // One per connection: a held answer must not keep the next request waiting.
  std::vector<std::thread> m_answers;
};

}  // namespace corvelle::testing
