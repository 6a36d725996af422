#pragma once
// An HTTP/1.1 file server on 127.0.0.1 (port chosen by the system) written
// for the download tests, with exact control that ready-made servers lack:
// it honours single ranges (suffix ranges too) and If-Range against its validators (ETag,
// Last-Modified), or ignores ranges, or answers them with a wrong
// Content-Range; it cuts, stalls or paces chosen responses; it counts the
// body bytes it sent and keeps the range headers of every request. One file
// is served at every path; it can be replaced at any time.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvelle::testing {

struct ServedFile {
  std::string body;
  std::string etag;           // sent (and matched) when not empty, quotes included
  std::string last_modified;  // likewise
};

enum class RangeSupport {
  Honoured,    // 206 with the asked range, 416 beyond the end, 200 when If-Range does not match
  Ignored,     // always the whole file with 200, no Accept-Ranges
  WrongStart,  // 206, but Content-Range (and body) start one byte early
};

// What happens to one response, in the order requests arrive; None lets
// one response through whole, so that the fault after it meets a later one.
struct ResponseFault {
  enum class Kind { Cut, Stall, None } kind;
  std::uint64_t after_body_bytes = 0;  // of this response's body
};

struct RequestSeen {
  std::optional<std::string> range;
  std::optional<std::string> if_range;
};

class RangeServer {
 public:
  RangeServer();
  ~RangeServer();
  RangeServer(const RangeServer&) = delete;
  RangeServer& operator=(const RangeServer&) = delete;

  std::string url(const std::string& path = "/game.zip") const;

  void set_file(ServedFile file);
  // Serves `file` from the request numbered `request` (counted from 0) on,
  // as if it had been replaced on the server just before that request.
  void replace_file_at_request(std::size_t request, ServedFile file);
  void set_range_support(RangeSupport support);
  // Every response after those already faulted: cut or stalled as told.
  void add_fault(ResponseFault fault);
  // Body bytes per second for every response from now on; 0 is unpaced.
  void set_pace(std::uint64_t bytes_per_second);

  std::uint64_t body_bytes_sent() const;
  std::vector<RequestSeen> requests() const;
  // Waits (up to 60 s) until `count` requests have arrived.
  bool wait_for_requests(std::size_t count) const;

 private:
  struct Reply;
  void accept_loop();
  // Sockets are an int on POSIX and a SOCKET on Windows (range_server_socket.h).
  void serve(std::intptr_t connection);
  Reply reply_for(const RequestSeen& request);
  void send_body(std::intptr_t connection, const std::string& body, std::optional<ResponseFault> fault);

  std::intptr_t m_listener = -1;
  int m_port = 0;
  std::thread m_acceptor;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_stopping = false;
  ServedFile m_file;
  std::optional<std::pair<std::size_t, ServedFile>> m_replacement;
  RangeSupport m_support = RangeSupport::Honoured;
  std::deque<ResponseFault> m_faults;
  std::uint64_t m_pace = 0;
  std::uint64_t m_sent = 0;
  std::vector<RequestSeen> m_requests;
  std::vector<std::thread> m_connections;
  std::vector<std::intptr_t> m_open_sockets;
};

}  // namespace corvelle::testing
