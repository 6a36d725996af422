#include "scripted_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace corvelle::installer::testing {

ScriptedProxy::ScriptedProxy(Script script) : m_script(std::move(script)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(m_listener, 16) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("scripted proxy: cannot listen on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { serve(); });
}

ScriptedProxy::~ScriptedProxy() {
  // Shutting the listener down wakes the blocked accept().
  ::shutdown(m_listener, SHUT_RDWR);
  ::close(m_listener);
  m_thread.join();
}

std::vector<std::string> ScriptedProxy::request_lines() const {
  std::lock_guard lock(m_mutex);
  return m_request_lines;
}

void ScriptedProxy::serve() {
  for (;;) {
    const int connection = ::accept(m_listener, nullptr, nullptr);
    if (connection < 0) return;
    answer(connection);
    ::close(connection);
  }
}

void ScriptedProxy::answer(int connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t received = ::recv(connection, buffer, sizeof(buffer), 0);
    if (received <= 0) return;
    head.append(buffer, static_cast<std::size_t>(received));
  }
  const std::string request_line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(m_mutex);
    m_request_lines.push_back(request_line);
  }
  const std::string response = m_script(request_line);
  std::size_t sent = 0;
  while (sent < response.size()) {
    const ssize_t written = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
  ::shutdown(connection, SHUT_WR);
  // Let the client read the answer before the connection goes.
  while (::recv(connection, buffer, sizeof(buffer), 0) > 0) {
  }
}

}  // namespace corvelle::installer::testing
