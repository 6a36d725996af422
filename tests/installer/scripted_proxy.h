#pragma once
// A proxy on 127.0.0.1 that speaks raw HTTP/1.1 from a script: each request's
// head is recorded and answered by the script, then the connection closes.
// cpp-httplib cannot answer CONNECT, which is what a proxy must refuse here.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvelle::installer::testing {

class ScriptedProxy {
 public:
  // Gets the request line ("CONNECT host:443 HTTP/1.1"), gives the whole answer.
  using Script = std::function<std::string(const std::string& request_line)>;

  explicit ScriptedProxy(Script script);
  ~ScriptedProxy();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> request_lines() const;

 private:
  void serve();
  // Sockets are ints on POSIX and SOCKET handles on Windows; both fit here.
  using Socket = std::intptr_t;
  void answer(Socket connection);

  Script m_script;
  Socket m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_request_lines;
};

}  // namespace corvelle::installer::testing
