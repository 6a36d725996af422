#pragma once
// An HTTP/1.1 file server on 127.0.0.1 (port chosen by the system) written
// for the download tests, with exact control that ready-made servers lack:
// it honours ranges (several at once answered as multipart/byteranges) and
// If-Range against its validators (ETag, Last-Modified), or ignores ranges,
// or answers them with a wrong Content-Range; it cuts, stalls or paces chosen
// responses; it counts the body bytes it sent and keeps the range headers of
// every request. One file is served at every path; it can be replaced at any
// time, or from a chosen request on. What it answers is range_replies.h's.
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
  Honoured,     // 206 with the asked ranges, 416 beyond the end, 200 when If-Range does not match
  Ignored,      // always the whole file with 200, no Accept-Ranges
  WrongStart,   // 206, but Content-Range (and body) start one byte early
  SpanningOne,  // as Honoured, but several ranges come as one 206 from the first to the last
};

// What the server does with a request for several ranges (single ranges
// follow RangeSupport), in the manners of the servers and object stores that
// studios host archives on.
enum class SeveralRangesManner {
  Multipart,       // one part per range
  WholeFile,       // 200 with the whole file (Amazon S3, Google Cloud Storage)
  FirstRangeOnly,  // a single 206 for the first range (several S3-compatible stores)
  Refused,         // an error status and no body (MinIO: 400)
  NoAnswer,        // the connection closed without a word
};

struct SeveralRanges {
  SeveralRangesManner manner = SeveralRangesManner::Multipart;
  int refusal_status = 400;  // for Refused: 400, 416, 501...
  // When not 0, only requests for more ranges than this meet `manner`;
  // fewer are answered in parts (nginx max_ranges, Apache MaxRanges, OSS).
  std::size_t cap = 0;
};

// From the request with this index on (0 is the first request), the file
// and/or the range support change.
struct ScheduledChange {
  std::size_t from_request = 0;
  std::optional<ServedFile> file;
  std::optional<RangeSupport> support;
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
  void set_range_support(RangeSupport support);
  void set_several_ranges(SeveralRanges several);
  // Every response after those already faulted: cut or stalled as told.
  void add_fault(ResponseFault fault);
  // Body bytes per second for every response from now on; 0 is unpaced.
  void set_pace(std::uint64_t bytes_per_second);
  void schedule(ScheduledChange change);
  // The `count` responses to the requests from index `from_request` on wait
  // to be sent until all of them are under way at once (or 60 s passed),
  // so that a test sees a client's connections side by side however slowly
  // the machine starts them.
  void gather(std::size_t from_request, std::size_t count);
  // Requests that find this many responses under way are answered 503, as
  // a server that counts each client's connections answers; 0: no limit.
  void set_connection_limit(std::size_t most);
  std::size_t refused() const;

  std::uint64_t body_bytes_sent() const;
  std::vector<RequestSeen> requests() const;
  // The most responses that were under way at the same moment.
  std::size_t most_at_once() const;
  // Waits (up to 60 s) until `count` requests have arrived.
  bool wait_for_requests(std::size_t count) const;

 private:
  void accept_loop();
  // Sockets are an int on POSIX and a SOCKET on Windows (range_server_socket.h).
  void serve(std::intptr_t connection);
  void apply_scheduled_changes();
  void send_body(std::intptr_t connection, const std::string& body, std::optional<ResponseFault> fault);

  std::intptr_t m_listener = -1;
  int m_port = 0;
  std::thread m_acceptor;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_stopping = false;
  ServedFile m_file;
  RangeSupport m_support = RangeSupport::Honoured;
  SeveralRanges m_several;
  std::deque<ResponseFault> m_faults;
  std::vector<ScheduledChange> m_scheduled;
  std::uint64_t m_pace = 0;
  std::uint64_t m_sent = 0;
  std::vector<RequestSeen> m_requests;
  std::size_t m_under_way = 0;
  std::size_t m_most_at_once = 0;
  std::size_t m_connection_limit = 0;
  std::size_t m_refused = 0;
  std::size_t m_gather_from = 0;
  std::size_t m_gather_count = 0;
  std::size_t m_gathered = 0;
  std::vector<std::thread> m_connections;
  std::vector<std::intptr_t> m_open_sockets;
};

}  // namespace corvelle::testing
