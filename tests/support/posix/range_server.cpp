#include "support/range_server.h"
#include "support/range_replies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace corvelle::testing {

namespace {

// The most that goes out between two looks at m_stopping and the pace.
constexpr std::size_t kSendPiece = 64 * 1024;

// The request head, up to the blank line; empty when the peer went away.
std::string read_head(int connection) {
  std::string head;
  char c = 0;
  // Reading single bytes keeps the loop from taking anything past the blank line. A head that
  // reaches 64 KiB without one is returned as it stands.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    if (::recv(connection, &c, 1, 0) != 1) return {};
    head.push_back(c);
  }
  return head;
}

bool send_all(int connection, const char* data, std::size_t size) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, a client that hung up would raise SIGPIPE and end the whole test
    // process. send may also take less than it was offered, hence the loop.
    const ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

RangeServer::RangeServer() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(m_listener, 16);
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  // The socket listens and m_port is set before the thread starts, so a client may connect as soon
  // as the constructor returns.
  m_acceptor = std::thread([this] { accept_loop(); });
}

RangeServer::~RangeServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    // shutdown wakes threads blocked in recv or send but leaves the descriptors open; closing them
    // remains the task of serve.
    for (int socket : m_open_sockets) ::shutdown(socket, SHUT_RDWR);
  }
  m_changed.notify_all();
  // Only the acceptor adds to m_connections, so it is joined first and the list is final when the
  // loop below walks it.
  m_acceptor.join();
  for (auto& connection : m_connections) connection.join();
  ::close(m_listener);
}

std::string RangeServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RangeServer::set_file(ServedFile file) {
  std::lock_guard lock(m_mutex);
  m_file = std::move(file);
}

void RangeServer::set_range_support(RangeSupport support) {
  std::lock_guard lock(m_mutex);
  m_support = support;
}

void RangeServer::add_fault(ResponseFault fault) {
  std::lock_guard lock(m_mutex);
  m_faults.push_back(fault);
}

void RangeServer::set_pace(std::uint64_t bytes_per_second) {
  std::lock_guard lock(m_mutex);
  m_pace = bytes_per_second;
}

std::uint64_t RangeServer::body_bytes_sent() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

std::vector<RequestSeen> RangeServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

bool RangeServer::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(m_mutex);
  // count is the total since construction, not the number of further requests. The result is false
  // after 60 seconds without reaching it.
  return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_requests.size() >= count; });
}

void RangeServer::accept_loop() {
  for (;;) {
    pollfd waiting{m_listener, POLLIN, 0};
    ::poll(&waiting, 1, 50);
    // The lock is held from the check of m_stopping until the socket is listed, so the destructor
    // cannot miss a connection accepted in between.
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    if ((waiting.revents & POLLIN) == 0) continue;
    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    m_open_sockets.push_back(connection);
    m_connections.emplace_back([this, connection] { serve(connection); });
  }
}

void RangeServer::schedule(ScheduledChange change) {
  std::lock_guard lock(m_mutex);
  m_scheduled.push_back(std::move(change));
}

void RangeServer::apply_scheduled_changes() {
  for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
    // serve calls this before it records the current request, so the size is the number of earlier
    // ones. With from_request 2, the first two requests get the old state and the third gets the
    // new one.
    if (m_requests.size() < it->from_request) {
      ++it;
      continue;
    }
    if (it->file) m_file = *it->file;
    if (it->support) m_support = *it->support;
    it = m_scheduled.erase(it);
  }
}

void RangeServer::serve(int connection) {
  const std::string head = read_head(connection);
  if (!head.empty()) {
    RangeReply reply;
    std::optional<ResponseFault> fault;
    {
      std::lock_guard lock(m_mutex);
      const RequestSeen seen = parse_request_head(head);
      apply_scheduled_changes();
      m_requests.push_back(seen);
      reply = range_reply(m_file, m_support, seen);
      if (!m_faults.empty()) {
        // A fault is used up by the next request to be recorded, whatever that request asks for.
        fault = m_faults.front();
        m_faults.pop_front();
      }
    }
    // Waiting tests wake before any of the reply is sent, so a recorded request is not yet an
    // answered one.
    m_changed.notify_all();
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& header : reply.headers) text += header + "\r\n";
    // The full length is announced even when a fault will cut the body short, which lets the
    // client notice the missing bytes.
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (send_all(connection, text.data(), text.size())) send_body(connection, reply.body, fault);
  }
  std::lock_guard lock(m_mutex);
  // Removing and closing under one lock keeps the destructor from shutting down a descriptor
  // number that has since been reused.
  std::erase(m_open_sockets, connection);
  ::close(connection);
}

void RangeServer::send_body(int connection, const std::string& body, std::optional<ResponseFault> fault) {
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t done = 0;
  const std::uint64_t limit =
      fault ? std::min<std::uint64_t>(fault->after_body_bytes, body.size()) : body.size();
  while (done < limit) {
    std::uint64_t pace = 0;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      pace = m_pace;
    }
    // A paced piece is a twentieth of a second's worth, and at least one byte. At 100000 bytes per
    // second it is 5000 bytes, and the first wait below ends 50000 microseconds after the start.
    // Due times count from the start, so small delays do not add up.
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(
        {kSendPiece, limit - done, pace > 0 ? std::max<std::uint64_t>(pace / 20, 1) : kSendPiece}));
    if (!send_all(connection, body.data() + done, piece)) return;
    done += piece;
    {
      std::lock_guard lock(m_mutex);
      m_sent += piece;
    }
    if (pace > 0) {
      const auto due = started + std::chrono::microseconds(done * 1000000 / pace);
      std::unique_lock lock(m_mutex);
      m_changed.wait_until(lock, due, [this] { return m_stopping; });
    }
  }
  // A stall keeps the connection open and silent until the server stops. With another kind of
  // fault the function returns and serve closes the connection early.
  if (fault && fault->kind == ResponseFault::Kind::Stall) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping; });
  }
}

}  // namespace corvelle::testing
