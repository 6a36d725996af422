/*
 * Downloads a list of pieces on several threads, each with its own HTTP session, all drawing from
 * one shared index into the list. An answer must match its piece exactly, and its chunks reach the
 * caller's sink under the same mutex that guards the index and the counters. The first failure or
 * refusal is recorded and raises a stop flag, which the other threads notice in their callbacks or
 * before taking another piece. The result is read once the threads have joined. Two helpers choose
 * the If-Range validator and compare later answers with it.
 */
#include "ranges/parallel_ranges.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "ranges/content_range.h"

namespace corvelle::ranges {

namespace {

// Stops a transfer whose answer will not serve, or one that another
// connection's failure made useless; never shown.
constexpr const char* kStopped = "range answer not used";

class Parallel {
 public:
  Parallel(const RemoteFile& file, std::vector<ByteRange> pieces, const RangeSink& sink)
      : m_file(file), m_pieces(std::move(pieces)), m_sink(sink) {}

  Result<ParallelFetch> run(std::size_t connections) {
    // The inner max keeps the upper bound at 1 or more: without pieces, one worker finds nothing
    // to take and the result is Fetched with 0 requests. With 2 pieces and 4 connections asked
    // for, 2 are used.
    connections = std::clamp<std::size_t>(connections, 1, std::max<std::size_t>(m_pieces.size(), 1));
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < connections; ++i) others.emplace_back([this] { work(); });
    work();
    for (auto& thread : others) thread.join();
    // An error leaves m_outcome at its default, Fetched, so it has to be looked at first.
    if (m_error) return fail(*m_error);
    return ParallelFetch{m_outcome, m_requests, m_body_bytes};
  }

 private:
  // One connection: the next piece nobody took yet, until none is left or
  // the fetch has failed.
  void work() {
    platform::HttpSession session;
    for (;;) {
      ByteRange piece;
      {
        std::lock_guard lock(m_mutex);
        if (m_stop || m_next == m_pieces.size()) return;
        piece = m_pieces[m_next++];
        ++m_requests;
      }
      if (m_file.keep_going) {
        // Called without the lock, so several threads may be inside keep_going at the same moment.
        if (auto going = m_file.keep_going(); !going) return stop_with_error(going.error());
      }
      if (!fetch_piece(session, piece)) return;
    }
  }

  // False once the fetch is over for every connection.
  bool fetch_piece(platform::HttpSession& session, const ByteRange& piece) {
    platform::HttpRequest request{m_file.url,
                                  {{"accept", "*/*"}, {"range", range_header_value(std::span(&piece, 1))}},
                                  platform::kMaxRedirects,
                                  m_file.stall_timeout};
    if (!m_file.validator.empty()) request.headers.emplace_back("if-range", m_file.validator);
    std::optional<ParallelOutcome> refused;
    std::uint64_t received = 0;
    platform::HttpCallbacks callbacks;
    callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
      if (m_stop) return fail(kStopped);
      if (!m_file.validator.empty() && names_another_file(head, m_file.validator)) {
        refused = ParallelOutcome::FileChanged;
        return fail(kStopped);
      }
      const auto header = head.header("Content-Range");
      const auto range = header ? parse_content_range(*header) : std::nullopt;
      // An answer that leaves the complete length open is refused too, since an empty optional
      // does not equal the size.
      if (head.status != platform::kHttpPartialContent || !range || range->first != piece.offset ||
          range->length() != piece.length || range->complete_length != m_file.size) {
        refused = ParallelOutcome::NotServed;
        return fail(kStopped);
      }
      return {};
    };
    callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
      if (m_stop) return fail(kStopped);
      // The subtraction cannot wrap, as received stays at or below the piece's length. With 90 of
      // 100 bytes in, a chunk of 20 exceeds the 10 left, and none of it reaches the sink.
      if (chunk.size() > piece.length - received) {
        refused = ParallelOutcome::NotServed;
        return fail(kStopped);
      }
      // Held across the sink call: this is what keeps two connections from writing at once.
      std::lock_guard lock(m_mutex);
      m_body_bytes += chunk.size();
      TRY(m_sink(piece.offset + received, chunk));
      received += chunk.size();
      return {};
    };
    callbacks.keep_going = [this]() -> Status {
      if (m_stop) return fail(kStopped);
      return m_file.keep_going ? m_file.keep_going() : Status{};
    };
    const auto response = session.get(request, callbacks);
    // Looked at before the response: a refusal also fails the transfer with kStopped, and the
    // branch below would then leave without recording the outcome.
    if (refused) {
      stop_with_outcome(*refused);
      return false;
    }
    if (!response) {
      if (response.error().kind == platform::HttpFailure::Aborted && response.error().detail == kStopped)
        return false;
      if (response.error().kind == platform::HttpFailure::Aborted || !m_file.describe_failure) {
        stop_with_error(response.error().detail);
      } else {
        stop_with_error(m_file.describe_failure(response.error()));
      }
      return false;
    }
    if (received != piece.length) {
      stop_with_outcome(ParallelOutcome::NotServed);
      return false;
    }
    return true;
  }

  void stop_with_error(std::string text) {
    std::lock_guard lock(m_mutex);
    // The first cause wins; failures that follow from the stop do not replace it.
    if (!m_stop) m_error = std::move(text);
    m_stop = true;
  }

  void stop_with_outcome(ParallelOutcome outcome) {
    std::lock_guard lock(m_mutex);
    if (!m_stop) m_outcome = outcome;
    m_stop = true;
  }

  const RemoteFile& m_file;
  const std::vector<ByteRange> m_pieces;
  const RangeSink& m_sink;
  std::mutex m_mutex;
  // Atomic because the transfer callbacks read it without taking the mutex.
  std::atomic<bool> m_stop = false;
  std::size_t m_next = 0;
  std::size_t m_requests = 0;
  std::uint64_t m_body_bytes = 0;
  ParallelOutcome m_outcome = ParallelOutcome::Fetched;
  std::optional<std::string> m_error;
};

}  // namespace

std::string validator_of(const platform::HttpResponseHead& head) {
  const auto etag = head.header("ETag");
  // If-Range needs a strong tag, so a weak one (W/ prefix) gives way to Last-Modified.
  if (etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
  if (const auto modified = head.header("Last-Modified")) return *modified;
  return {};
}

bool names_another_file(const platform::HttpResponseHead& head, const std::string& validator) {
  // The opening quote tells an entity tag from a date. An answer without the matching header does
  // not count as another file.
  if (validator.starts_with('"')) {
    const auto etag = head.header("ETag");
    return etag && *etag != validator;
  }
  const auto modified = head.header("Last-Modified");
  return modified && *modified != validator;
}

Result<ParallelFetch> fetch_ranges_in_parallel(const RemoteFile& file, const std::vector<ByteRange>& ranges,
                                               std::size_t connections, const RangeSink& sink) {
  for (const ByteRange& range : ranges) {
    if (range.end() > file.size) return ParallelFetch{ParallelOutcome::NotServed, 0, 0};
  }
  return Parallel(file, split_ranges(merge_ranges(ranges, 0), kParallelPieceBytes), sink).run(connections);
}

}  // namespace corvelle::ranges
