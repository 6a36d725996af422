/*
 * Blocking IPv4 sockets on the loopback address for the test servers, with plain return values in
 * place of errno. A connection goes from listen_on_loopback through accept_within to the byte
 * calls, and whoever holds a socket must pass it to close_socket.
 */
#include "support/range_server_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvelle::testing::range_socket {

Socket listen_on_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free one, so the number is known only after bind and is read back
  // with getsockname.
  address.sin_port = 0;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // Network order has the high byte first: 8080 is stored as 1F 90, which a little-endian machine
  // would otherwise read as 36895.
  port = ntohs(address.sin_port);
  return listener;
}

std::optional<Socket> accept_within(Socket listener, int timeout_ms) {
  pollfd waiting{static_cast<int>(listener), POLLIN, 0};
  ::poll(&waiting, 1, timeout_ms);
  // Nothing arrived within the timeout; revents began as 0, so a failed poll ends here too.
  if ((waiting.revents & POLLIN) == 0) return std::nullopt;
  const int connection = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return std::nullopt;
  return connection;
}

bool receive_byte(Socket connection, char& byte) {
  // False covers both an orderly close by the other side (0) and an error (-1).
  return ::recv(static_cast<int>(connection), &byte, 1, 0) == 1;
}

bool send_all(Socket connection, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test. send may take only part of the data, hence the loop.
    const ssize_t sent = ::send(static_cast<int>(connection), data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void shut_down(Socket connection) { ::shutdown(static_cast<int>(connection), SHUT_RDWR); }

void close_socket(Socket socket) { ::close(static_cast<int>(socket)); }

bool accepts_on_loopback(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

}  // namespace corvelle::testing::range_socket
