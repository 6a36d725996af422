#include "support/range_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "support/range_server_socket.h"

namespace corvelle::testing {

namespace {

using range_socket::Socket;

constexpr std::size_t kSendPiece = 64 * 1024;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The request head, up to the blank line; empty when the peer went away.
std::string read_head(Socket connection) {
  std::string head;
  char c = 0;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    if (!range_socket::receive_byte(connection, c)) return {};
    head.push_back(c);
  }
  return head;
}

RequestSeen parse_request(const std::string& head) {
  RequestSeen seen;
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", start + 2);
    if (end == std::string::npos) break;
    const std::string line = head.substr(start + 2, end - start - 2);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      const std::string name = lower(line.substr(0, colon));
      const std::string value = trimmed(line.substr(colon + 1));
      if (name == "range") seen.range = value;
      if (name == "if-range") seen.if_range = value;
    }
    start = end;
  }
  return seen;
}

// "bytes=N-", "bytes=N-M" or "bytes=-SUFFIX" as (first, last) within a file
// of `size` bytes; the last byte may lie past its end. Nothing for any other
// form (several ranges among them).
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range(const std::string& value,
                                                                   std::uint64_t size) {
  if (!value.starts_with("bytes=")) return std::nullopt;
  const std::string spec = value.substr(6);
  const auto dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return std::nullopt;
  try {
    if (dash == 0) {
      const std::uint64_t suffix = std::stoull(spec.substr(1));
      if (suffix == 0) return std::nullopt;
      return std::pair{size - std::min(suffix, size), size - 1};
    }
    const std::uint64_t first = std::stoull(spec.substr(0, dash));
    if (dash + 1 == spec.size()) return std::pair{first, size - 1};
    const std::uint64_t last = std::stoull(spec.substr(dash + 1));
    if (last < first) return std::nullopt;
    return std::pair{first, last};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

struct RangeServer::Reply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;
  std::string body;
};

RangeServer::RangeServer() {
  m_listener = range_socket::listen_on_loopback(m_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

RangeServer::~RangeServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    for (const Socket socket : m_open_sockets) range_socket::shut_down(socket);
  }
  m_changed.notify_all();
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

void RangeServer::replace_file_at_request(std::size_t request, ServedFile file) {
  std::lock_guard lock(m_mutex);
  m_replacement.emplace(request, std::move(file));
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
  return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_requests.size() >= count; });
}

void RangeServer::accept_loop() {
  for (;;) {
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

RangeServer::Reply RangeServer::reply_for(const RequestSeen& request) {
  Reply reply;
  const ServedFile& file = m_file;
  if (!file.etag.empty()) reply.headers.push_back("ETag: " + file.etag);
  if (!file.last_modified.empty()) reply.headers.push_back("Last-Modified: " + file.last_modified);
  if (m_support != RangeSupport::Ignored) reply.headers.push_back("Accept-Ranges: bytes");
  reply.body = file.body;
  const std::uint64_t size = file.body.size();
  const auto range = request.range ? parse_range(*request.range, size) : std::nullopt;
  if (m_support == RangeSupport::Ignored || !range) return reply;
  const bool same_file = !request.if_range || (!file.etag.empty() && *request.if_range == file.etag) ||
                         (!file.last_modified.empty() && *request.if_range == file.last_modified);
  if (!same_file) return reply;
  if (range->first >= size) {
    reply.status = 416;
    reply.reason = "Range Not Satisfiable";
    reply.headers.push_back("Content-Range: bytes */" + std::to_string(size));
    reply.body.clear();
    return reply;
  }
  std::uint64_t first = range->first;
  const std::uint64_t last = std::min(range->second, size - 1);
  if (m_support == RangeSupport::WrongStart && first > 0) --first;
  reply.status = 206;
  reply.reason = "Partial Content";
  reply.headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                          std::to_string(size));
  reply.body = file.body.substr(first, last - first + 1);
  return reply;
}

void RangeServer::serve(Socket connection) {
  const std::string head = read_head(connection);
  if (!head.empty()) {
    Reply reply;
    std::optional<ResponseFault> fault;
    {
      std::lock_guard lock(m_mutex);
      const RequestSeen seen = parse_request(head);
      if (m_replacement && m_replacement->first == m_requests.size()) {
        m_file = std::move(m_replacement->second);
        m_replacement.reset();
      }
      m_requests.push_back(seen);
      reply = reply_for(seen);
      if (!m_faults.empty()) {
        fault = m_faults.front();
        m_faults.pop_front();
      }
    }
    m_changed.notify_all();
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& header : reply.headers) text += header + "\r\n";
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (range_socket::send_all(connection, text.data(), text.size()))
      send_body(connection, reply.body, fault);
  }
  std::lock_guard lock(m_mutex);
  std::erase(m_open_sockets, connection);
  range_socket::close_socket(connection);
}

void RangeServer::send_body(Socket connection, const std::string& body, std::optional<ResponseFault> fault) {
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t done = 0;
  if (fault && fault->kind == ResponseFault::Kind::None) fault.reset();
  const std::uint64_t limit =
      fault ? std::min<std::uint64_t>(fault->after_body_bytes, body.size()) : body.size();
  while (done < limit) {
    std::uint64_t pace = 0;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      pace = m_pace;
    }
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(
        {kSendPiece, limit - done, pace > 0 ? std::max<std::uint64_t>(pace / 20, 1) : kSendPiece}));
    if (!range_socket::send_all(connection, body.data() + done, piece)) return;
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
  if (fault && fault->kind == ResponseFault::Kind::Stall) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping; });
  }
}

}  // namespace corvelle::testing
