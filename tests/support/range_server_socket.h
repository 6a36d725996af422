#pragma once
// The few socket calls the range server (and the peer servers' start) make, one implementation per
// platform (posix/: BSD sockets, windows/: Winsock); everything else of the
// server is portable (range_server.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvelle::testing::range_socket {

// An int descriptor on POSIX, a SOCKET on Windows.
using Socket = std::intptr_t;

// A listening socket on 127.0.0.1 at a port the system chooses; sets `port`.
Socket listen_on_loopback(int& port);
// A connection, when one arrives within `timeout_ms`.
std::optional<Socket> accept_within(Socket listener, int timeout_ms);
// One byte of the request; false once the peer is gone.
bool receive_byte(Socket connection, char& byte);
bool send_all(Socket connection, const char* data, std::size_t size);
// Wakes a thread blocked on the socket: both directions end.
void shut_down(Socket connection);
void close_socket(Socket socket);
// Whether something listens on 127.0.0.1 at `port` (a connection is made and
// closed at once).
bool accepts_on_loopback(int port);

}  // namespace corvelle::testing::range_socket
