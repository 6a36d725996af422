/*
 * Fetches ranges in two stages: requests for several ranges at a time, then single-range requests
 * over parallel connections for what is still missing. The file's size must be known first, from
 * the tail request or from the caller, and a validator too unless the caller does its own checks.
 * Both stages append what they pass to the sink to one list of delivered ranges, and that list,
 * not the servers' answers, decides what to ask next and whether the fetch is done. Callbacks note
 * why they stopped a transfer, so that an unusable answer can be told from a real failure
 * afterwards.
 */
#include "ranges/range_fetch.h"

#include <algorithm>
#include <memory>

#include "ranges/content_range.h"
#include "ranges/internal/host_manners.h"

namespace corvelle::ranges {

namespace {

// The text that stops a transfer whose answer will not serve; never shown.
constexpr const char* kNotUsable = "range answer not usable";

// How many of `asked` arrived whole.
std::size_t ranges_served(std::span<const ByteRange> asked, const std::vector<ByteRange>& delivered) {
  // Tested against everything delivered so far, so a range pieced together from several parts or
  // requests counts, while one with a single byte missing does not.
  return static_cast<std::size_t>(std::count_if(asked.begin(), asked.end(), [&](const ByteRange& range) {
    return ranges_cover(delivered, std::span(&range, 1));
  }));
}

}  // namespace

RangeFetch::RangeFetch(std::string url, RangeFetchSettings settings)
    : m_url(std::move(url)), m_settings(std::move(settings)) {}

// Learns the validator and the size from the answer's head, before any data goes to the sink. A
// fallback can still come after some bytes were passed on, when the body turns out too long or too
// short.
Result<RangeOutcome> RangeFetch::fetch_tail(std::uint64_t length, const RangeSink& sink) {
  platform::HttpRequest request{m_url,
                                {{"accept", "*/*"}, {"range", "bytes=-" + std::to_string(length)}},
                                platform::kMaxRedirects,
                                m_settings.stall_timeout};
  if (!m_validator.empty()) request.headers.emplace_back("if-range", m_validator);
  ++m_requests;
  bool refused = false;
  std::optional<ContentRange> range;
  std::uint64_t received = 0;
  auto refuse = [&refused]() -> Status {
    // The flag turns the failed transfer into FallBackToFull below instead of an error.
    refused = true;
    return fail(kNotUsable);
  };
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    if (head.status != platform::kHttpPartialContent) return refuse();
    if (m_validator.empty()) {
      m_validator = validator_of(head);
    } else if (names_another_file(head, m_validator)) {
      return refuse();
    }
    // Tested after the head had its chance to supply a validator; if there is still none, only
    // CallerChecks lets the answer through.
    if (!validated()) return refuse();
    const auto header = head.header("Content-Range");
    range = header ? parse_content_range(*header) : std::nullopt;
    if (!range || !range->complete_length || (m_size && *m_size != *range->complete_length)) return refuse();
    const std::uint64_t total = *range->complete_length;
    // The range must be exactly the tail. For length 100 of a 1000-byte file that is 900 to 999;
    // for a 60-byte file min() gives 60, so it must start at 0.
    if (range->last + 1 != total || range->first != total - std::min(total, length)) return refuse();
    m_size = total;
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    m_received += chunk.size();
    if (chunk.size() > range->length() - received) return refuse();
    TRY(sink(range->first + received, chunk));
    received += chunk.size();
    return {};
  };
  callbacks.keep_going = m_settings.keep_going;
  const auto response = m_session.get(request, callbacks);
  if (refused) return RangeOutcome::FallBackToFull;
  if (!response) {
    if (m_settings.describe_failure) return fail(m_settings.describe_failure(response.error()));
    return fail(response.error().detail);
  }
  if (!range || received != range->length()) return RangeOutcome::FallBackToFull;
  return RangeOutcome::Fetched;
}

// Each round either delivers something new or lowers per_request, so the loop ends. Ranges left
// over when fewer than two are pending, or when per_request falls to 1, go to
// fetch_one_per_request.
Result<RangeOutcome> RangeFetch::fetch(std::vector<ByteRange> ranges, const RangeSink& sink) {
  if (!m_size || !validated()) return RangeOutcome::FallBackToFull;
  const std::vector<ByteRange> wanted = merge_ranges(std::move(ranges), m_settings.merge_gap);
  for (const ByteRange& range : wanted) {
    if (range.end() > *m_size) return RangeOutcome::FallBackToFull;
  }
  std::vector<ByteRange> delivered;
  std::vector<ByteRange> pending = wanted;
  std::size_t per_request = ranges_per_request_for(m_url, m_settings.max_ranges_per_request);
  while (pending.size() >= 2 && per_request >= 2) {
    if (m_settings.keep_going) TRY(m_settings.keep_going());
    const std::span<const ByteRange> asked = std::span(pending).first(std::min(per_request, pending.size()));
    // Taken before the request so that progress can be measured afterwards: an answer may look
    // fine and still bring nothing new.
    const std::vector<ByteRange> missing_before = ranges_missing({asked.begin(), asked.end()}, delivered);
    const auto got = TRY(request_several(asked, sink, delivered));
    if (got.answer == Answer::FileChanged) return RangeOutcome::FallBackToFull;
    const std::size_t served = ranges_served(asked, delivered);
    const bool progressed = ranges_missing({asked.begin(), asked.end()}, delivered) != missing_before;
    if (got.answer == Answer::FirstOnly) {
      per_request = 1;
    } else if (got.answer == Answer::Refused || !progressed) {
      // Halves what was really asked, not the limit: 5 ranges refused under a limit of 64 make the
      // next request 2, then 1, which ends the loop.
      per_request = asked.size() / 2;
    } else if (got.complete && served < asked.size()) {
      // Parts for the first ranges only, and a proper end: the host's cap.
      per_request = std::max<std::size_t>(served, 1);
    }
    // Compared with the number asked, so a short last batch that was answered in full does not
    // change what is remembered for the host.
    if (per_request < asked.size()) remember_ranges_per_request(m_url, per_request);
    // This replaces the vector that asked points into, so asked must not be used after it.
    pending = ranges_missing(std::move(pending), delivered);
  }
  if (!pending.empty()) {
    if (TRY(fetch_one_per_request(pending, sink, delivered)) != RangeOutcome::Fetched)
      return RangeOutcome::FallBackToFull;
  }
  // The last word belongs to the merged ranges themselves: a hole left by any answer still means
  // the full download.
  if (!ranges_cover(delivered, wanted)) return RangeOutcome::FallBackToFull;
  return RangeOutcome::Fetched;
}

// Expects asked to be non-empty and in ascending order, as the span is taken from its first and
// last entries. Bytes passed on before a refusal or a broken connection stay in delivered, so the
// caller does not ask for them again.
Result<RangeFetch::SeveralAnswer> RangeFetch::request_several(std::span<const ByteRange> asked,
                                                              const RangeSink& sink,
                                                              std::vector<ByteRange>& delivered) {
  platform::HttpRequest request{m_url,
                                {{"accept", "*/*"}, {"range", range_header_value(asked)}},
                                platform::kMaxRedirects,
                                m_settings.stall_timeout};
  if (!m_validator.empty()) request.headers.emplace_back("if-range", m_validator);
  ++m_requests;

  SeveralAnswer result{Answer::Served, false};
  std::optional<Answer> stopped;
  // Set when the sink fails, so that on_chunk can tell that error from a malformed multipart body.
  std::optional<std::string> sink_failure;
  std::optional<ContentRange> single;
  std::uint64_t single_received = 0;
  std::unique_ptr<MultipartByteranges> multipart;
  auto stop = [&stopped](Answer answer) -> Status {
    if (!stopped) stopped = answer;
    return fail(kNotUsable);
  };
  // Parts may come in any order, merged or split, but only for bytes asked
  // for: inside the span from the first asked byte to the last, touching an
  // asked range, and of the file's length.
  const std::uint64_t hull_first = asked.front().offset;
  // Exclusive, while a Content-Range's last is inclusive. With 100-199 and 500-599 asked, the span
  // is 100 up to 600: a part 150-550 fits, 250-300 touches nothing asked, and 550-600 runs past
  // the end.
  const std::uint64_t hull_end = asked.back().end();
  auto fits = [&](const ContentRange& range) {
    // A part that does not state the file's length is accepted only if a validator ties the answer
    // to the file.
    if (range.complete_length ? *range.complete_length != *m_size : m_validator.empty()) return false;
    if (range.first < hull_first || range.last >= hull_end) return false;
    return std::any_of(asked.begin(), asked.end(), [&](const ByteRange& wanted) {
      return range.first < wanted.end() && wanted.offset <= range.last;
    });
  };
  auto record = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
    // Noted before the write. A failing sink ends the whole fetch, so the entry is not relied on
    // afterwards.
    delivered.push_back({offset, bytes.size()});
    auto written = sink(offset, bytes);
    if (!written) sink_failure = written.error();
    return written;
  };

  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    // Comes before the status test: a changed file may well answer 200, which would otherwise pass
    // for a mere refusal and lead to more range requests.
    if (!m_validator.empty() && names_another_file(head, m_validator)) return stop(Answer::FileChanged);
    // A 200 is the whole file: the server ignores several ranges, refuses
    // this many, or If-Range found the file changed (the validator says).
    if (head.status != platform::kHttpPartialContent) return stop(Answer::Refused);
    const auto content_type = head.header("Content-Type");
    if (const auto boundary = content_type ? byteranges_boundary(*content_type) : std::nullopt) {
      multipart = std::make_unique<MultipartByteranges>(*boundary, [&](const ContentRange& part) -> Status {
        if (!fits(part)) return stop(Answer::Refused);
        return {};
      });
      return {};
    }
    const auto content_range = head.header("Content-Range");
    single = content_range ? parse_content_range(*content_range) : std::nullopt;
    if (!single || !fits(*single)) return stop(Answer::Refused);
    // One range, all of it wanted: what an object store that serves the
    // first range only sends. Worth reading; the rest goes one per request.
    const bool inside_one = std::any_of(asked.begin(), asked.end(), [&](const ByteRange& wanted) {
      return wanted.offset <= single->first && single->last < wanted.end();
    });
    // With 100-199 and 500-599 asked, a single 100-599 passes fits() but is refused here, as it
    // would carry the gap between them too.
    if (!inside_one) return stop(Answer::Refused);
    result.answer = Answer::FirstOnly;
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    m_received += chunk.size();
    if (multipart) {
      auto fed = multipart->feed(chunk, record);
      // A parser error means the answer is unusable and fewer ranges may work; a sink error is
      // passed on unchanged and ends the fetch.
      if (!fed && !sink_failure) return stop(Answer::Refused);
      return fed;
    }
    if (chunk.size() > single->length() - single_received) return stop(Answer::Refused);
    const std::uint64_t offset = single->first + single_received;
    single_received += chunk.size();
    return record(offset, chunk);
  };
  callbacks.keep_going = m_settings.keep_going;

  const auto response = m_session.get(request, callbacks);
  // Looked at first, because a stop from a callback also makes the transfer fail.
  if (stopped) return SeveralAnswer{*stopped, false};
  if (!response) {
    const auto& error = response.error();
    // A pause, or a copy that cannot be written: the fetch ends there.
    if (error.kind == platform::HttpFailure::Aborted) return fail(error.detail);
    if (error.kind == platform::HttpFailure::Builder && m_settings.describe_failure)
      return fail(m_settings.describe_failure(error));
    // No answer at all, or one broken off: what arrived stays; fewer
    // ranges, or single ones, may still come.
    return SeveralAnswer{Answer::Refused, false};
  }
  // Tells a proper end from a body cut short; only after a proper end does fetch() take the number
  // served as the host's limit.
  result.complete = multipart ? multipart->complete() : single_received == single->length();
  return result;
}

Result<RangeOutcome> RangeFetch::fetch_one_per_request(const std::vector<ByteRange>& ranges,
                                                       const RangeSink& sink,
                                                       std::vector<ByteRange>& delivered) {
  const RemoteFile file{m_url,
                        *m_size,
                        m_validator,
                        m_settings.stall_timeout,
                        m_settings.keep_going,
                        m_settings.describe_failure};
  const auto fetched = TRY(fetch_ranges_in_parallel(
      file, ranges, m_settings.connections, [&](std::uint64_t offset, std::span<const std::byte> bytes) {
        // Needs no lock of its own, as the parallel fetch calls this under its mutex.
        delivered.push_back({offset, bytes.size()});
        return sink(offset, bytes);
      }));
  m_requests += fetched.requests;
  m_received += fetched.body_bytes;
  if (fetched.outcome != ParallelOutcome::Fetched) return RangeOutcome::FallBackToFull;
  return RangeOutcome::Fetched;
}

}  // namespace corvelle::ranges
