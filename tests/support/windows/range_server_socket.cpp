/*
 * Carries out the range server's socket calls with Winsock, converting between the portable Socket
 * integer and SOCKET at each call. The two functions that create sockets start Winsock first; the
 * others work on handles obtained that way.
 */
#include "support/range_server_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

namespace corvelle::testing::range_socket {

namespace {

SOCKET native(Socket socket) { return static_cast<SOCKET>(socket); }

// Winsock counts its users; each server is one for as long as it lives,
// which is simplest to have as one for the whole test program.
void start_winsock() {
  // A function-local static is initialised once even when several threads arrive together, so
  // WSAStartup runs a single time.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

}  // namespace

Socket listen_on_loopback(int& port) {
  start_winsock();
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 16);
  // Port 0 let the system choose, so the real number has to be read back from the bound socket.
  int length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return static_cast<Socket>(listener);
}

std::optional<Socket> accept_within(Socket listener, int timeout_ms) {
  WSAPOLLFD waiting{native(listener), POLLRDNORM, 0};
  ::WSAPoll(&waiting, 1, timeout_ms);
  // A timeout leaves revents at 0 and gives nullopt, the same answer as a failed accept.
  if ((waiting.revents & POLLRDNORM) == 0) return std::nullopt;
  const SOCKET connection = ::accept(native(listener), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return std::nullopt;
  return static_cast<Socket>(connection);
}

// recv gives 0 when the peer closed in order and a negative value on error; both become false.
bool receive_byte(Socket connection, char& byte) { return ::recv(native(connection), &byte, 1, 0) == 1; }

bool send_all(Socket connection, const char* data, std::size_t size) {
  while (size > 0) {
    // send takes an int length, so a larger buffer goes out in several calls.
    const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int sent = ::send(native(connection), data, piece, 0);
    if (sent <= 0) return false;
    // send may take fewer bytes than offered; the loop goes on from the first unsent one.
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void shut_down(Socket connection) { ::shutdown(native(connection), SD_BOTH); }

void close_socket(Socket socket) { ::closesocket(native(socket)); }

bool accepts_on_loopback(int port) {
  start_winsock();
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::closesocket(probe);
  return connected;
}

}  // namespace corvelle::testing::range_socket
