/*
 * Runs a one-thread HTTP responder on a loopback port. The constructor binds, listens and starts
 * the thread; that thread takes connections one after another, reads a request up to the blank
 * line, notes its first line and sends what the script returns for it. The script therefore runs
 * on the serving thread, while request_lines() copies the list for other threads under the shared
 * mutex. The destructor ends the loop through the listener and then joins.
 */
#include "scripted_proxy.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace corvelle::installer::testing {
namespace {

#ifdef _WIN32
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutSend = SD_SEND;
constexpr int kSendFlags = 0;
void close_socket(std::intptr_t socket) { ::closesocket(static_cast<SOCKET>(socket)); }
// SOCKET is unsigned, so the value is cast back and compared with INVALID_SOCKET instead of being
// tested for a negative sign.
bool is_invalid(std::intptr_t socket) { return static_cast<SOCKET>(socket) == INVALID_SOCKET; }
struct NetworkStartup {
  NetworkStartup() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
#else
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutSend = SHUT_WR;
// Without this flag, sending to a client that has hung up raises SIGPIPE, which by default ends
// the whole test process; with it, send() just returns an error.
constexpr int kSendFlags = MSG_NOSIGNAL;
void close_socket(std::intptr_t socket) { ::close(static_cast<int>(socket)); }
bool is_invalid(std::intptr_t socket) { return socket < 0; }
struct NetworkStartup {};
#endif

// "GET http://host:80/path HTTP/1.1" names the same resource as
// "GET http://host/path HTTP/1.1"; WinHTTP writes the port, curl does not.
std::string without_default_port(std::string line) {
  const std::size_t scheme = line.find(" http://");
  if (scheme == std::string::npos) return line;
  const std::size_t authority = scheme + 8;
  const std::size_t path = line.find('/', authority);
  if (path != std::string::npos && path >= authority + 3 && line.compare(path - 3, 3, ":80") == 0) {
    line.erase(path - 3, 3);
  }
  return line;
}

}  // namespace

ScriptedProxy::ScriptedProxy(Script script) : m_script(std::move(script)) {
  // A static local is initialised once, however many proxies are made, and before the first
  // socket() call, which Winsock requires.
  [[maybe_unused]] static const NetworkStartup network;
  m_listener = static_cast<Socket>(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname() below reads back which.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (is_invalid(m_listener) ||
      ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(m_listener, 16) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("scripted proxy: cannot listen on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { serve(); });
}

ScriptedProxy::~ScriptedProxy() {
  // Shutting the listener down wakes the blocked accept().
  ::shutdown(m_listener, kShutBoth);
  close_socket(m_listener);
  // The thread uses the script, the mutex and the list, so it must end before the members are
  // destroyed.
  m_thread.join();
}

std::vector<std::string> ScriptedProxy::request_lines() const {
  std::lock_guard lock(m_mutex);
  return m_request_lines;
}

void ScriptedProxy::serve() {
  for (;;) {
    const auto connection = static_cast<Socket>(::accept(m_listener, nullptr, nullptr));
    if (is_invalid(connection)) return;
    answer(connection);
    close_socket(connection);
  }
}

void ScriptedProxy::answer(Socket connection) {
  std::string head;
  char buffer[4096];
  // The head may come in several pieces; searching all of it again finds a blank line split
  // between two reads.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const auto received = ::recv(connection, buffer, sizeof(buffer), 0);
    if (received <= 0) return;
    head.append(buffer, static_cast<std::size_t>(received));
    // A TLS handshake where a request should be: the client skipped the
    // tunnel. Closing makes it fail at once instead of both sides waiting.
    if (head[0] == '\x16') return;
  }
  const std::string request_line = without_default_port(head.substr(0, head.find("\r\n")));
  {
    std::lock_guard lock(m_mutex);
    m_request_lines.push_back(request_line);
  }
  // The lock is already released here, so a script may call request_lines() without deadlock and
  // finds the current request in it.
  const std::string response = m_script(request_line);
  std::size_t sent = 0;
  while (sent < response.size()) {
    const auto written =
        ::send(connection, response.data() + sent, static_cast<int>(response.size() - sent), kSendFlags);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
  ::shutdown(connection, kShutSend);
  // Let the client read the answer before the connection goes.
  while (::recv(connection, buffer, sizeof(buffer), 0) > 0) {
  }
}

}  // namespace corvelle::installer::testing
