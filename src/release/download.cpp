#include "release/internal/download.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/http.h"
#include "platform/output_file.h"
#include "platform/system_error.h"
#include "ranges/content_range.h"
#include "release/internal/download_record.h"
#include "release/internal/download_timing.h"
#include "release/internal/sha256.h"
#include "release/internal/span_download.h"

namespace corvelle::release {

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kHashReadBytes = 1024 * 1024;
// A download over several connections notes its spans this often: a killed
// launcher fetches again at most this much of every connection's work.
constexpr auto kRecordInterval = std::chrono::seconds(1);

std::string with_url(const char* phrase, const std::string& url) {
  if (url.empty()) return phrase;
  return std::string(phrase) + " for url (" + url + ")";
}

// "bytes FIRST-LAST/TOTAL" continuing at `offset` up to `end` (exclusive),
// or else to the end of a file of `length` bytes, when the length is known.
bool content_range_continues(const std::optional<std::string>& header, std::uint64_t offset,
                             const std::optional<std::uint64_t>& end,
                             const std::optional<std::uint64_t>& length) {
  const auto range = header ? ranges::parse_content_range(*header) : std::nullopt;
  if (!range || range->first != offset) return false;
  if (!range->complete_length) return !length && !end;
  if (range->last + 1 != end.value_or(*range->complete_length)) return false;
  return !length || *length == *range->complete_length;
}

// One download: its file, its record, and what an attempt must know of the
// attempts before it.
class ResumableDownload {
 public:
  ResumableDownload(const std::string& url, const DownloadPlace& place, Checksum checksum,
                    ProgressReporter& progress, const PauseSignal& pause, const KnownArchive* known,
                    const DownloadWatch* watch)
      : m_url(url),
        m_place(place),
        m_checksum(checksum),
        m_progress(progress),
        m_pause(pause),
        m_known(known),
        m_watch(watch) {}

  // Keeps what an earlier attempt left when it can be resumed, else empties it.
  Status prepare() {
    m_output = TRY(platform::OutputFile::open_to_append(m_place.file));
    const auto record = read_download_record(m_place.record);
    std::uint64_t kept = file_size_or_zero(m_place.file);
    bool usable = record && record->url == m_url && !record->validator.empty() &&
                  (!record->length || kept <= *record->length);
    if (m_known) {
      // The tail's answer already told what the server offers now.
      const DownloadRecord known_record{m_url, m_known->validator, m_known->tail.archive_size, std::nullopt};
      usable = usable && record->validator == known_record.validator && record->length == known_record.length;
      if (!usable) TRY(write_download_record(m_place.record, known_record));
    } else if (usable && record->length && kept == *record->length && kept > 0 && !record->spans) {
      // A file already whole is asked for its last byte again: the answer
      // tells whether it is still the file the server offers.
      --kept;
    }
    if (!usable) kept = 0;
    // A record of spans tells which parts of the file are in; the file's
    // length only tells how far the furthest span reached.
    ArrivedSpans arrived(usable && record->spans ? *record->spans : std::vector<ByteSpan>{{0, kept}});
    arrived.clip(kept);
    m_several_connections = m_known && m_known->tail.archive_size >= kSeveralConnectionsFrom;
    if (m_several_connections) {
      // Whatever an earlier attempt left past the bytes to fetch is the
      // tail's, which is written whole at the end.
      arrived.clip(m_known->tail.offset);
      kept = std::min(kept, m_known->tail.offset);
    } else {
      // One connection goes on from the first hole.
      kept = arrived.prefix();
      arrived.clip(kept);
    }
    if (kept != file_size_or_zero(m_place.file)) TRY(truncate_to(kept));
    if (m_known) {
      m_record = DownloadRecord{m_url, m_known->validator, m_known->tail.archive_size, std::nullopt};
    } else if (usable) {
      m_record = *record;
      if (m_record->spans) {
        // From here on the file fills from its start.
        m_record->spans.reset();
        TRY(write_download_record(m_place.record, *m_record));
      }
    }
    m_written = arrived.prefix();
    m_spans = arrived;
    m_progress.set_resumed_from(arrived.total());
    m_state.received_bytes = arrived.total();
    m_state.total_bytes = m_record ? m_record->length : std::nullopt;
    restart_hash();
    if (m_hash && m_written > 0) TRY(hash_existing(m_written));
    return {};
  }

  Result<DownloadedArchive> run() {
    const DownloadTiming timing = download_timing();
    m_progress.report(Phase::Download, m_state, Urgency::Always);
    tell_in_place();
    if (m_several_connections) {
      const SpansOutcome outcome = TRY(download_over_several_connections(timing));
      if (outcome == SpansOutcome::StartOver) {
        // The server would not go on with this file: fetch it whole, at once.
        forget_known();
        TRY(truncate_to(0));
        m_spans = ArrivedSpans();
        m_record.reset();
      } else {
        m_written = m_known->tail.offset;
        m_state.received_bytes = m_written;
      }
    }
    for (std::size_t retry = 0;; ++retry) {
      auto attempt = attempt_once(timing);
      if (attempt) break;
      if (!m_retryable || retry == timing.retry_delays.size()) return fail(attempt.error());
      // The page says which try comes instead of a bar that stands still.
      m_state.retry_attempt = retry + 2;
      m_state.retry_attempts = timing.retry_delays.size() + 1;
      m_progress.report(Phase::Download, m_state, Urgency::Always);
      m_state.retry_attempt = m_state.retry_attempts = 0;
      if (m_pause.wait_for(timing.retry_delays[retry])) return fail(kInstallPaused);
    }
    if (m_known) TRY(append_known_tail());
    TRY(m_output->close());
    m_state.total_bytes = m_written;
    m_progress.report(Phase::Download, m_state, Urgency::Always);
    return DownloadedArchive{m_written, m_hash ? m_hash->finish_hex() : std::string(), m_known != nullptr};
  }

 private:
  // Where the bytes that must come from the server end: the known tail's
  // start, or the file's end.
  std::optional<std::uint64_t> fetch_end() const {
    if (m_known) return m_known->tail.offset;
    return std::nullopt;
  }

  Result<SpansOutcome> download_over_several_connections(const DownloadTiming& timing) {
    const SpanSource source{m_url, m_known->validator, m_known->tail.archive_size, m_known->tail.offset};
    auto last_saved = std::chrono::steady_clock::now();
    SpanHooks hooks;
    hooks.arrived = [this](const ArrivedSpans& spans) {
      m_state.received_bytes = spans.total();
      if (m_watch && m_watch->in_place) m_watch->in_place(spans.prefix());
      m_progress.report(Phase::Download, m_state, Urgency::Throttled);
    };
    hooks.checkpoint = [&](const ArrivedSpans& spans) -> Status {
      if (m_hash) TRY(hash_through(spans.prefix()));
      const auto now = std::chrono::steady_clock::now();
      const bool whole = spans.prefix() >= source.end;
      if (now - last_saved < kRecordInterval && !whole) return {};
      last_saved = now;
      DownloadRecord record = *m_record;
      record.spans = spans.spans();
      return write_download_record(m_place.record, record);
    };
    const auto outcome = download_spans(source, m_place.file, m_spans, timing, m_pause, hooks);
    // The record is kept whatever happened, for a later attempt to resume.
    if (!outcome) {
      DownloadRecord record = *m_record;
      record.spans = m_spans.spans();
      (void)write_download_record(m_place.record, record);
    }
    return outcome;
  }

  // Hashes the file's bytes from where the hash stands up to `end`, as they
  // come in over several connections.
  Status hash_through(std::uint64_t end) {
    if (hash_file_up_to(end) < end) return fail(kBodyError);
    return {};
  }

  // Feeds the hash the file's bytes from where it stands up to `end`, as far
  // as they can be read; answers where the hash then stands.
  std::uint64_t hash_file_up_to(std::uint64_t end) {
    if (end <= m_hashed) return m_hashed;
    std::ifstream in(m_place.file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_hashed));
    std::vector<char> buffer(kHashReadBytes);
    while (m_hashed < end && in) {
      in.read(buffer.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(end - m_hashed, buffer.size())));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0) break;
      m_hash->update(std::as_bytes(std::span(buffer.data(), got)));
      m_hashed += got;
    }
    return m_hashed;
  }

  void tell_in_place() {
    if (m_known && m_watch && m_watch->in_place) m_watch->in_place(m_written);
  }

  // From here on the file is a whole download of whatever the server sends.
  void forget_known() {
    if (!m_known) return;
    m_known = nullptr;
    if (m_watch && m_watch->not_as_known) m_watch->not_as_known();
  }

  Status write_piece(std::span<const std::byte> chunk) {
    TRY(m_output->write(chunk));
    if (m_hash) m_hash->update(chunk);
    m_hashed += chunk.size();
    m_written += chunk.size();
    m_state.received_bytes = m_written;
    tell_in_place();
    return {};
  }

  Status append_known_tail() {
    const archive::ZipTail& tail = m_known->tail;
    if (m_written < tail.offset) return fail(kBodyError);
    const auto rest = std::span<const std::byte>(tail.bytes)
                          .subspan(static_cast<std::size_t>(
                              std::min<std::uint64_t>(m_written - tail.offset, tail.bytes.size())));
    return write_piece(rest);
  }

  // One GET; sets m_retryable when a failure is worth another try.
  Status attempt_once(const DownloadTiming& timing) {
    m_retryable = false;
    if (fetch_end() && m_written >= *fetch_end()) return {};
    // A known archive without validator is continued within this install
    // only, checked by its length here and by its entries and end later.
    const bool resuming = (m_written > 0 || m_known) && m_record && (!m_record->validator.empty() || m_known);
    if (!resuming && m_written > 0) TRY(truncate_to(0));
    auto outcome = get(resuming, timing);
    if (!outcome && m_start_over) {
      // The server would not continue this file: fetch it whole, at once.
      m_start_over = false;
      forget_known();
      TRY(truncate_to(0));
      m_record.reset();
      outcome = get(false, timing);
    }
    if (outcome) return {};
    m_retryable = m_retryable_failure;
    return outcome;
  }

  Status get(bool resuming, const DownloadTiming& timing) {
    platform::HttpRequest request{m_url, {{"accept", "*/*"}}, platform::kMaxRedirects, timing.stall_timeout};
    const std::uint64_t offset = m_written;
    const auto end = fetch_end();
    if (resuming) {
      request.headers.emplace_back("range", "bytes=" + std::to_string(offset) + "-" +
                                                (end ? std::to_string(*end - 1) : std::string()));
      if (!m_record->validator.empty()) request.headers.emplace_back("if-range", m_record->validator);
    }
    platform::HttpCallbacks callbacks;
    callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
      if (resuming && head.status == platform::kHttpPartialContent &&
          content_range_continues(head.header("Content-Range"), offset, end, m_record->length) &&
          !names_another_file(head))
        return {};
      if (resuming && head.status != platform::kHttpOk) {
        m_start_over = true;
        return fail("start over");
      }
      // A whole file: a new one, a changed one, or a server without ranges.
      forget_known();
      if (m_written > 0) TRY(truncate_to(0));
      m_record = record_of_response(m_url, head);
      m_state.total_bytes = m_record->length;
      TRY(write_download_record(m_place.record, *m_record));
      m_progress.report(Phase::Download, m_state, Urgency::Always);
      return {};
    };
    callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
      TRY(m_pause.check());
      // Unbuffered: each piece is the system's as soon as it is written, so
      // a killed launcher loses only what was still on the wire.
      TRY(write_piece(chunk));
      m_progress.report(Phase::Download, m_state, Urgency::Throttled);
      return {};
    };
    callbacks.keep_going = [&]() -> Status { return m_pause.check(); };
    auto response = platform::http_get(request, callbacks);
    if (response) return {};
    const auto kind = response.error().kind;
    m_retryable_failure = kind == platform::HttpFailure::Send || kind == platform::HttpFailure::Body;
    return fail(http_error_text(response.error()));
  }

  // A server that answers a range without honouring If-Range still names
  // its file: an entity tag other than ours is another file.
  bool names_another_file(const platform::HttpResponseHead& head) const {
    const auto etag = head.header("ETag");
    return etag && m_record->validator.starts_with('"') && *etag != m_record->validator;
  }

  Status truncate_to(std::uint64_t size) {
    std::error_code error;
    fs::resize_file(m_place.file, size, error);
    if (error) return fail(platform::system_error_text(error));
    m_written = size;
    m_spans.clip(size);
    m_state.received_bytes = size;
    if (size == 0) restart_hash();
    return {};
  }

  void restart_hash() {
    m_hash.reset();
    m_hashed = 0;
    if (m_checksum == Checksum::Compute) m_hash.emplace();
  }

  Status hash_existing(std::uint64_t size) {
    // Unreadable: start again rather than hash a file we cannot see.
    if (hash_file_up_to(size) < size) return truncate_to(0);
    return {};
  }

  const std::string& m_url;
  const DownloadPlace& m_place;
  Checksum m_checksum;
  ProgressReporter& m_progress;
  const PauseSignal& m_pause;
  const KnownArchive* m_known;
  const DownloadWatch* m_watch;
  std::optional<platform::OutputFile> m_output;
  std::optional<DownloadRecord> m_record;
  std::optional<Sha256> m_hash;
  std::uint64_t m_hashed = 0;  // how many of the file's first bytes the hash has seen
  ArrivedSpans m_spans;
  bool m_several_connections = false;
  ProgressState m_state;
  std::uint64_t m_written = 0;
  bool m_start_over = false;
  bool m_retryable = false;
  bool m_retryable_failure = false;
};

}  // namespace

std::string http_error_text(const platform::HttpError& error) {
  switch (error.kind) {
    case platform::HttpFailure::Builder:
      return with_url(kBuilderError, error.url);
    case platform::HttpFailure::Send:
      return with_url(kSendError, error.url);
    case platform::HttpFailure::Redirect:
      return with_url(kRedirectError, error.url);
    case platform::HttpFailure::Body:
      return kBodyError;
    case platform::HttpFailure::Aborted:
      return error.detail;
  }
  return error.detail;
}

Result<DownloadedArchive> download_archive(const std::string& url, const DownloadPlace& place,
                                           Checksum checksum, ProgressReporter& progress,
                                           const PauseSignal& pause, const KnownArchive* known,
                                           const DownloadWatch* watch) {
  ResumableDownload download(url, place, checksum, progress, pause, known, watch);
  TRY(download.prepare());
  return download.run();
}

std::uint64_t file_size_or_zero(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0 : size;
}

}  // namespace corvelle::release
