#include "release/internal/span_download.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "ranges/content_range.h"
#include "release/internal/download.h"
#include "release/internal/sparse_file.h"

namespace corvelle::release {

namespace {

using Clock = std::chrono::steady_clock;

// How often the calling thread looks at the rate, the pause and the record.
constexpr auto kTick = std::chrono::milliseconds(100);
// The rate is compared over windows this long: long enough for a new
// connection to reach its pace on most paths, short enough that a download
// of a few seconds still ramps up to eight.
constexpr auto kRateWindow = std::chrono::milliseconds(500);
// A piece is one request. Pieces of a 32nd of the download, within these
// bounds: small enough that the file's start grows steadily behind eight
// connections, large enough that a request's round trip is little of it.
// Towards the end they shrink, down to the smallest, so that the
// connections finish together instead of most of them waiting for the
// last few large pieces.
constexpr std::uint64_t kSmallestPiece = 1024 * 1024;
constexpr std::uint64_t kLargestPiece = 8 * 1024 * 1024;
constexpr std::uint64_t kPiecesWanted = 32;
// The added connections are kept when they bring at least this share of
// what as many of the first ones bring: a new connection that is still
// finding its pace on a long path counts, a path already full does not.
constexpr double kWorthKeeping = 0.25;
// Never reaches the page: a connection told to stop by another one.
constexpr const char* kStopped = "stopped";

struct Piece {
  std::uint64_t next = 0;  // the first byte not yet in
  std::uint64_t end = 0;
  bool taken = false;

  bool complete() const { return next >= end; }
};

// How a connection's request ended, when it did not end well.
enum class Ending {
  None,
  Dropped,    // failed to send, dropped or stalled: worth another try
  Refused,    // an error status: this server takes no more connections
  StartOver,  // a whole file, another range, or one past the end
  Fatal,      // a pause, a file that cannot be written, a URL that fails
  Stopped,    // another connection ended it all
};

// A connection's bytes not yet written: written once this many are in, or
// once this long has passed since the last write, so that a slow path
// still shows its progress several times a second.
constexpr std::size_t kWriteBytes = 256 * 1024;
constexpr auto kWriteAtLeastEvery = std::chrono::milliseconds(100);

struct PendingBytes {
  explicit PendingBytes(std::uint64_t from) : at(from) { bytes.reserve(kWriteBytes + 64 * 1024); }

  bool due() const {
    return bytes.size() >= kWriteBytes || Clock::now() - last_written >= kWriteAtLeastEvery;
  }
  void written() {
    at += bytes.size();
    bytes.clear();
    last_written = Clock::now();
  }

  std::uint64_t at;  // where bytes.front() goes
  std::vector<std::byte> bytes;
  Clock::time_point last_written = Clock::now();
};

// One piece a hole; take_piece cuts each request's share off the front.
std::vector<Piece> holes_as_pieces(const std::vector<ByteSpan>& holes) {
  std::vector<Piece> pieces;
  for (const ByteSpan& hole : holes) pieces.push_back({hole.begin, hole.end, false});
  return pieces;
}

// A 32nd of what is missing, within the bounds above.
std::uint64_t usual_piece(const std::vector<Piece>& pieces) {
  std::uint64_t missing = 0;
  for (const Piece& piece : pieces) missing += piece.end - piece.next;
  return std::clamp(missing / kPiecesWanted, kSmallestPiece, kLargestPiece);
}

class SpanDownload {
 public:
  SpanDownload(const SpanSource& source, ArrivedSpans& spans, const DownloadTiming& timing,
               const PauseSignal& pause, const SpanHooks& hooks, SparseFile file)
      : m_source(source),
        m_spans(spans),
        m_timing(timing),
        m_pause(pause),
        m_hooks(hooks),
        m_file(std::move(file)),
        m_pieces(holes_as_pieces(spans.missing_before(source.end))),
        m_usual_piece(usual_piece(m_pieces)) {}

  ~SpanDownload() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    for (auto& thread : m_threads) thread.join();
  }
  SpanDownload(const SpanDownload&) = delete;
  SpanDownload& operator=(const SpanDownload&) = delete;

  Result<SpansOutcome> run() {
    if (m_pieces.empty()) return SpansOutcome::Complete;
    std::unique_lock lock(m_mutex);
    m_wanted = kFirstConnections;
    for (std::size_t i = 0; i < kFirstConnections; ++i) start_connection();
    m_window_start = Clock::now();
    m_window_bytes = m_spans.total();
    while (m_live > 0) {
      m_changed.wait_for(lock, kTick, [this] { return m_live == 0; });
      if (m_live == 0) break;
      if (m_pause.requested()) stop_all();
      ramp_up();
      const ArrivedSpans now = m_spans;
      lock.unlock();
      const Status kept = m_hooks.checkpoint ? m_hooks.checkpoint(now) : Status{};
      lock.lock();
      if (!kept) end_everything(kept.error());
    }
    lock.unlock();
    for (auto& thread : m_threads) thread.join();
    m_threads.clear();
    if (m_hooks.checkpoint) TRY(m_hooks.checkpoint(m_spans));
    return outcome();
  }

 private:
  Result<SpansOutcome> outcome() const {
    if (m_fatal) return fail(*m_fatal);
    if (m_pause.requested()) return fail(kInstallPaused);
    if (m_start_over) return SpansOutcome::StartOver;
    if (m_spans.missing_before(m_source.end).empty()) return SpansOutcome::Complete;
    if (m_last_drop) return fail(*m_last_drop);
    // Every connection was refused: a server that wants one at a time.
    return SpansOutcome::StartOver;
  }

  // Under the lock.
  void start_connection() {
    ++m_live;
    m_threads.emplace_back([this] { connection(); });
  }

  // Under the lock. After the first window the download tries the most
  // connections at once; after the next it keeps them if the whole went
  // faster by a fair share of what they would bring, and otherwise lets the
  // added ones go as each finishes its piece. Adding them one at a time
  // would take seconds to reach a pace that a path holding each connection
  // down gives at once.
  void ramp_up() {
    const auto now = Clock::now();
    if (now - m_window_start < kRateWindow) return;
    const std::uint64_t total = m_spans.total();
    const double seconds = std::chrono::duration<double>(now - m_window_start).count();
    const double rate = static_cast<double>(total - m_window_bytes) / seconds;
    m_window_start = now;
    m_window_bytes = total;
    if (m_ramp == Ramp::Done) return;
    if (m_ramp == Ramp::Trying) {
      m_ramp = Ramp::Done;
      const double first = static_cast<double>(kFirstConnections);
      const double added = static_cast<double>(m_wanted) - first;
      if (rate < m_first_rate * (1.0 + kWorthKeeping * added / first)) m_wanted = kFirstConnections;
      return;
    }
    if (m_live < kFirstConnections || !free_piece()) {
      m_ramp = Ramp::Done;
      return;
    }
    m_ramp = Ramp::Trying;
    m_first_rate = rate;
    m_wanted = kMostConnections;
    while (m_live < m_wanted) start_connection();
  }

  // Under the lock.
  bool free_piece() const {
    return std::any_of(m_pieces.begin(), m_pieces.end(),
                       [](const Piece& piece) { return !piece.taken && !piece.complete(); });
  }
  bool all_complete() const {
    return std::all_of(m_pieces.begin(), m_pieces.end(), [](const Piece& piece) { return piece.complete(); });
  }

  // Under the lock.
  void stop_all() {
    m_stop = true;
    m_changed.notify_all();
  }
  void end_everything(std::string text) {
    if (!m_fatal) m_fatal = std::move(text);
    stop_all();
  }

  // The next share of the file, in its order, that nobody fetches; waits
  // while every piece left is another connection's, since one may come
  // back. Nothing when this connection is one too many.
  std::optional<std::size_t> take_piece(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (m_stop || all_complete() || m_live > m_wanted) return std::nullopt;
      std::optional<std::size_t> first;
      std::uint64_t untaken = 0;
      for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (piece.taken || piece.complete()) continue;
        untaken += piece.end - piece.next;
        if (!first || piece.next < m_pieces[*first].next) first = i;
      }
      if (first) {
        cut_share(*first, untaken);
        m_pieces[*first].taken = true;
        return first;
      }
      m_changed.wait(lock);
    }
  }

  // Leaves piece `index` one request's share long, the rest a piece of its
  // own. The share is the usual size until what nobody fetches yet would
  // give each connection less than two of them.
  void cut_share(std::size_t index, std::uint64_t untaken) {
    const std::uint64_t towards_the_end = untaken / (2 * std::max<std::size_t>(m_wanted, 1));
    const std::uint64_t share = std::clamp(towards_the_end, kSmallestPiece, m_usual_piece);
    Piece& piece = m_pieces[index];
    if (piece.end - piece.next < share + kSmallestPiece) return;
    const Piece rest{piece.next + share, piece.end, false};
    piece.end = rest.next;
    m_pieces.push_back(rest);
  }

  void connection() {
    platform::HttpSession session;
    std::size_t drops = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
      const auto piece = take_piece(lock);
      if (!piece) break;
      lock.unlock();
      std::string text;
      const Ending ending = fetch_piece(session, *piece, text);
      lock.lock();
      m_pieces[*piece].taken = false;
      m_changed.notify_all();
      if (ending == Ending::None) {
        drops = 0;
        continue;
      }
      if (ending == Ending::Dropped) {
        m_last_drop = text;
        if (drops == m_timing.retry_delays.size()) break;
        const auto delay = m_timing.retry_delays[drops++];
        m_changed.wait_for(lock, delay, [this] { return m_stop || all_complete(); });
        continue;
      }
      if (ending == Ending::Refused) {
        // Fewer connections from now on: the server counts them.
        m_ramp = Ramp::Done;
        m_wanted = std::max<std::size_t>(m_live - 1, 1);
        break;
      }
      if (ending == Ending::StartOver) {
        m_start_over = true;
        stop_all();
      }
      if (ending == Ending::Fatal) end_everything(text);
      break;
    }
    --m_live;
    m_changed.notify_all();
  }

  // One request for what is missing of a piece.
  Ending fetch_piece(platform::HttpSession& session, std::size_t index, std::string& text) {
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    {
      std::lock_guard lock(m_mutex);
      at = m_pieces[index].next;
      end = m_pieces[index].end;
    }
    platform::HttpRequest request{
        m_source.url,
        {{"accept", "*/*"}, {"range", "bytes=" + std::to_string(at) + "-" + std::to_string(end - 1)}},
        platform::kMaxRedirects,
        m_timing.stall_timeout};
    if (!m_source.validator.empty()) request.headers.emplace_back("if-range", m_source.validator);
    Ending ending = Ending::None;
    const auto stop = [&](Ending why, std::string why_text) -> Status {
      ending = why;
      text = why_text;
      return fail(std::move(why_text));
    };
    const auto keep_going = [&]() -> Status {
      if (m_pause.requested()) return stop(Ending::Fatal, kInstallPaused);
      std::lock_guard lock(m_mutex);
      if (m_stop) return stop(Ending::Stopped, kStopped);
      return {};
    };
    platform::HttpCallbacks callbacks;
    callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
      if (head.status == platform::kHttpPartialContent && answers(head, at, end)) return {};
      if (head.status == platform::kHttpOk || head.status == platform::kHttpPartialContent ||
          head.status == platform::kHttpRangeNotSatisfiable)
        return stop(Ending::StartOver, "start over");
      return stop(Ending::Refused, "refused");
    };
    // What came in is gathered and written in blocks: a fast path brings it
    // in many small chunks, and each write and landing is a turn of locks
    // that the other connections and the unpacking wait on.
    PendingBytes pending(at);
    bool unwritable = false;
    const auto write_pending = [&]() -> Status {
      if (pending.bytes.empty()) return {};
      if (auto written = write_at(pending.at, pending.bytes); !written) {
        unwritable = true;
        return stop(Ending::Fatal, written.error());
      }
      land(index, pending.at, pending.bytes.size());
      pending.written();
      return {};
    };
    callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
      TRY(keep_going());
      // A server that sends more than it said is held to what was asked.
      const auto wanted =
          chunk.first(static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at)));
      pending.bytes.insert(pending.bytes.end(), wanted.begin(), wanted.end());
      at += wanted.size();
      if (pending.due()) TRY(write_pending());
      return {};
    };
    callbacks.keep_going = keep_going;
    const auto response = session.get(request, callbacks);
    // What did come is kept, whatever ended the request (a pause too).
    if (!unwritable && !write_pending()) return Ending::Fatal;
    if (response) {
      if (at >= end) return Ending::None;
      // A body that ended early without the connection saying so.
      text = kBodyError;
      return Ending::Dropped;
    }
    const auto kind = response.error().kind;
    if (kind == platform::HttpFailure::Aborted) return ending;
    text = http_error_text(response.error());
    if (kind == platform::HttpFailure::Send || kind == platform::HttpFailure::Body) return Ending::Dropped;
    return Ending::Fatal;
  }

  // The range asked for, of the file asked for.
  bool answers(const platform::HttpResponseHead& head, std::uint64_t at, std::uint64_t end) const {
    const auto header = head.header("Content-Range");
    const auto range = header ? ranges::parse_content_range(*header) : std::nullopt;
    if (!range || range->first != at || range->last + 1 != end) return false;
    if (range->complete_length && *range->complete_length != m_source.archive_size) return false;
    // A server that answers a range without honouring If-Range still names
    // its file: an entity tag other than ours is another file.
    const auto etag = head.header("ETag");
    return !(etag && m_source.validator.starts_with('"') && *etag != m_source.validator);
  }

  // One connection writes at a time. The file system takes the file's own
  // lock for every write anyway, and its waiters spin on it: several
  // connections writing side by side spent a tenth of a loopback install's
  // CPU spinning there. Waiting here costs nothing.
  Status write_at(std::uint64_t at, std::span<const std::byte> bytes) {
    std::lock_guard lock(m_write_mutex);
    return m_file.write_at(at, bytes);
  }

  void land(std::size_t index, std::uint64_t at, std::size_t size) {
    std::lock_guard lock(m_mutex);
    m_pieces[index].next = at + size;
    m_spans.add({at, at + size});
    if (m_hooks.arrived) m_hooks.arrived(m_spans);
  }

  const SpanSource& m_source;
  ArrivedSpans& m_spans;
  const DownloadTiming& m_timing;
  const PauseSignal& m_pause;
  const SpanHooks& m_hooks;
  SparseFile m_file;

  std::mutex m_write_mutex;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Piece> m_pieces;
  std::vector<std::thread> m_threads;
  std::size_t m_live = 0;
  bool m_stop = false;
  bool m_start_over = false;
  std::optional<std::string> m_fatal;
  std::optional<std::string> m_last_drop;

  const std::uint64_t m_usual_piece;
  enum class Ramp { First, Trying, Done };
  Ramp m_ramp = Ramp::First;
  std::size_t m_wanted = 0;  // connections the download keeps
  Clock::time_point m_window_start;
  std::uint64_t m_window_bytes = 0;
  double m_first_rate = 0;
};

}  // namespace

Result<SpansOutcome> download_spans(const SpanSource& source, const std::filesystem::path& file,
                                    ArrivedSpans& spans, const DownloadTiming& timing,
                                    const PauseSignal& pause, const SpanHooks& hooks) {
  SparseFile output = TRY(SparseFile::open_existing(file));
  SpanDownload download(source, spans, timing, pause, hooks, std::move(output));
  return download.run();
}

}  // namespace corvelle::release
