/*
 * Answers HTTP requests on a loopback port from one in-memory file, with faults, pacing and limits
 * that a test sets while it runs. An accept thread hands each connection to its own thread, which
 * reads one request head, picks the reply, sends it and closes the connection. Settings, counters
 * and the list of open sockets are shared under m_mutex, while m_changed wakes waiting tests as
 * well as gathered, paced and stalled responses. The destructor relies on m_stopping and socket
 * shutdown to end these threads before it joins them.
 */
#include "support/range_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ranges/internal/host_manners.h"
#include "support/range_replies.h"
#include "support/range_server_socket.h"

namespace corvelle::testing {

namespace {

using range_socket::Socket;

constexpr std::size_t kSendPiece = 64 * 1024;

// The request head, up to the blank line; empty when the peer went away.
std::string read_head(Socket connection) {
  // Reading stops right after the blank line or at 64 KiB, and in the second case the unfinished
  // head is returned as it stands.
  std::string head;
  char c = 0;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    if (!range_socket::receive_byte(connection, c)) return {};
    head.push_back(c);
  }
  return head;
}

}  // namespace

RangeServer::RangeServer() {
  // Fills m_port, which url() needs in the next statement.
  m_listener = range_socket::listen_on_loopback(m_port);
  // Its port may have served another test's server in this process.
  ranges::forget_host_manner(url());
  m_acceptor = std::thread([this] { accept_loop(); });
}

RangeServer::~RangeServer() {
  {
    // accept_loop checks m_stopping under this same lock, so no connection can join m_open_sockets
    // after the sweep that shuts them down.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    for (const Socket socket : m_open_sockets) range_socket::shut_down(socket);
  }
  m_changed.notify_all();
  // The acceptor goes first because it alone adds to m_connections; after this join the vector can
  // be walked without the lock.
  m_acceptor.join();
  for (auto& connection : m_connections) connection.join();
  range_socket::close_socket(m_listener);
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

void RangeServer::set_several_ranges(SeveralRanges several) {
  std::lock_guard lock(m_mutex);
  m_several = several;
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

std::size_t RangeServer::most_at_once() const {
  std::lock_guard lock(m_mutex);
  return m_most_at_once;
}

void RangeServer::gather(std::size_t from_request, std::size_t count) {
  std::lock_guard lock(m_mutex);
  m_gather_from = from_request;
  m_gather_count = count;
  m_gathered = 0;
}

void RangeServer::set_connection_limit(std::size_t most) {
  std::lock_guard lock(m_mutex);
  m_connection_limit = most;
}

std::size_t RangeServer::refused() const {
  std::lock_guard lock(m_mutex);
  return m_refused;
}

// Returns false when the 60 seconds pass with fewer requests recorded.
bool RangeServer::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_requests.size() >= count; });
}

void RangeServer::accept_loop() {
  for (;;) {
    // The 50 ms limit lets the loop notice m_stopping even when no client connects.
    const auto connection = range_socket::accept_within(m_listener, 50);
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      if (connection) range_socket::close_socket(*connection);
      return;
    }
    if (!connection) continue;
    m_open_sockets.push_back(*connection);
    m_connections.emplace_back([this, socket = *connection] { serve(socket); });
  }
}

void RangeServer::schedule(ScheduledChange change) {
  std::lock_guard lock(m_mutex);
  m_scheduled.push_back(std::move(change));
}

// Needs m_mutex held, and runs before the current request is recorded, so m_requests.size() is
// that request's index. A change with from_request 2 waits through sizes 0 and 1 and applies to
// the third request. Each change is erased once applied, so a later set_file() is not overridden
// by it again.
void RangeServer::apply_scheduled_changes() {
  for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
    if (m_requests.size() < it->from_request) {
      ++it;
      continue;
    }
    if (it->file) m_file = *it->file;
    if (it->support) m_support = *it->support;
    it = m_scheduled.erase(it);
  }
}

void RangeServer::serve(Socket connection) {
  const std::string head = read_head(connection);
  bool refused = false;
  if (!head.empty()) {
    RangeReply reply;
    std::optional<ResponseFault> fault;
    {
      std::lock_guard lock(m_mutex);
      const RequestSeen seen = parse_request_head(head);
      apply_scheduled_changes();
      m_requests.push_back(seen);
      // m_under_way does not count this request yet: with a limit of 2, a third simultaneous
      // request is refused.
      refused = m_connection_limit > 0 && m_under_way >= m_connection_limit;
      if (refused) {
        reply = RangeReply{503, "Service Unavailable", {}, {}};
        ++m_refused;
      } else {
        reply = range_reply(m_file, m_support, seen, m_several);
      }
      // A refused request uses up a fault from the queue too.
      if (!m_faults.empty()) {
        fault = m_faults.front();
        m_faults.pop_front();
      }
      if (!refused) m_most_at_once = std::max(m_most_at_once, ++m_under_way);
    }
    m_changed.notify_all();
    {
      std::unique_lock lock(m_mutex);
      // With gather(0, 3) the first two responses wait here and the third raises m_gathered to 3
      // and releases them all. Later requests pass straight through, since the count is already
      // full.
      if (m_requests.size() > m_gather_from && m_gathered < m_gather_count) {
        ++m_gathered;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(60),
                           [this] { return m_gathered >= m_gather_count || m_stopping; });
      }
    }
    // A status of 0 is no answer at all: the connection just closes.
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& header : reply.headers) text += header + "\r\n";
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (reply.status != 0 && range_socket::send_all(connection, text.data(), text.size()))
      send_body(connection, reply.body, fault);
  }
  // Removing the socket from the list and closing it under one lock keeps the destructor from
  // shutting down a handle that is already closed.
  std::lock_guard lock(m_mutex);
  if (!head.empty() && !refused) --m_under_way;
  std::erase(m_open_sockets, connection);
  range_socket::close_socket(connection);
}

void RangeServer::send_body(Socket connection, const std::string& body, std::optional<ResponseFault> fault) {
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t done = 0;
  if (fault && fault->kind == ResponseFault::Kind::None) fault.reset();
  // The header has already promised the whole body, so a fault after 40 bytes of a 100-byte body
  // leaves the client 60 short. A fault point past the end still sends everything.
  const std::uint64_t limit =
      fault ? std::min<std::uint64_t>(fault->after_body_bytes, body.size()) : body.size();
  while (done < limit) {
    std::uint64_t pace = 0;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      pace = m_pace;
    }
    // A paced piece is a twentieth of a second's worth, at least one byte: at 200000 bytes per
    // second, 10000 bytes.
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(
        {kSendPiece, limit - done, pace > 0 ? std::max<std::uint64_t>(pace / 20, 1) : kSendPiece}));
    if (!range_socket::send_all(connection, body.data() + done, piece)) return;
    done += piece;
    {
      std::lock_guard lock(m_mutex);
      m_sent += piece;
    }
    if (pace > 0) {
      // Due times count from the start of the body, so time spent sending is not added to the
      // waits: at 200000 bytes per second, the first 10000 bytes are due at 50 ms.
      const auto due = started + std::chrono::microseconds(done * 1000000 / pace);
      std::unique_lock lock(m_mutex);
      m_changed.wait_until(lock, due, [this] { return m_stopping; });
    }
  }
  // A stall keeps the connection open until the server is destroyed, whereas a cut returns at once
  // and serve() closes it.
  if (fault && fault->kind == ResponseFault::Kind::Stall) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping; });
  }
}

}  // namespace corvelle::testing
