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
constexpr std::uint64_t kSmallestPiece = 1024 * 1024;
constexpr std::uint64_t kLargestPiece = 8 * 1024 * 1024;
constexpr std::uint64_t kPiecesWanted = 32;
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

std::vector<Piece> cut_into_pieces(const std::vector<ByteSpan>& holes) {
  std::uint64_t missing = 0;
  for (const ByteSpan& hole : holes) missing += hole.size();
  const std::uint64_t size = std::clamp(missing / kPiecesWanted, kSmallestPiece, kLargestPiece);
  std::vector<Piece> pieces;
  for (const ByteSpan& hole : holes) {
    for (std::uint64_t at = hole.begin; at < hole.end; at += size)
      pieces.push_back({at, std::min(hole.end, at + size), false});
  }
  return pieces;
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
        m_pieces(cut_into_pieces(spans.missing_before(source.end))) {}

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
    const std::size_t first = std::min(kFirstConnections, m_pieces.size());
    for (std::size_t i = 0; i < first; ++i) start_connection();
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

  // Under the lock. Another connection while the last one made the whole
  // faster by at least half of what one connection brings on average.
  void ramp_up() {
    const auto now = Clock::now();
    if (now - m_window_start < kRateWindow) return;
    const std::uint64_t total = m_spans.total();
    const double seconds = std::chrono::duration<double>(now - m_window_start).count();
    const double rate = static_cast<double>(total - m_window_bytes) / seconds;
    m_window_start = now;
    m_window_bytes = total;
    if (!m_growing || m_live >= kMostConnections || !free_piece()) return;
    if (m_last_rate > 0 && rate < m_last_rate * (1.0 + 0.5 / static_cast<double>(m_live))) {
      m_growing = false;
      return;
    }
    m_last_rate = rate;
    start_connection();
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

  // The next piece in the file's order that nobody fetches; waits while
  // every piece left is another connection's, since one may come back.
  std::optional<std::size_t> take_piece(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (m_stop || all_complete()) return std::nullopt;
      for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (m_pieces[i].taken || m_pieces[i].complete()) continue;
        m_pieces[i].taken = true;
        return i;
      }
      m_changed.wait(lock);
    }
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
        m_growing = false;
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
    callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
      TRY(keep_going());
      // A server that sends more than it said is held to what was asked.
      const auto wanted =
          chunk.first(static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at)));
      if (auto written = m_file.write_at(at, wanted); !written) return stop(Ending::Fatal, written.error());
      land(index, at, wanted.size());
      at += wanted.size();
      return {};
    };
    callbacks.keep_going = keep_going;
    const auto response = session.get(request, callbacks);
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

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Piece> m_pieces;
  std::vector<std::thread> m_threads;
  std::size_t m_live = 0;
  bool m_stop = false;
  bool m_start_over = false;
  std::optional<std::string> m_fatal;
  std::optional<std::string> m_last_drop;

  bool m_growing = true;
  Clock::time_point m_window_start;
  std::uint64_t m_window_bytes = 0;
  double m_last_rate = 0;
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
