#include "ranges/range_fetch.h"

#include <memory>

#include "platform/http.h"
#include "ranges/content_range.h"

namespace corvelle::ranges {

namespace {

// The text that stops a transfer whose answer will not serve; never shown.
constexpr const char* kNotUsable = "range answer not usable";

bool is_entity_tag(const std::string& validator) { return validator.starts_with('"'); }

}  // namespace

RangeFetch::RangeFetch(std::string url, RangeFetchSettings settings)
    : m_url(std::move(url)), m_settings(std::move(settings)) {}

Result<RangeOutcome> RangeFetch::fetch_tail(std::uint64_t length, const RangeSink& sink) {
  std::vector<ByteRange> delivered;
  const auto answer = TRY(request("bytes=-" + std::to_string(length), sink, delivered));
  if (answer == Answer::FallBack || !m_size) return RangeOutcome::FallBackToFull;
  const std::uint64_t expected = std::min(length, *m_size);
  if (!ranges_cover(delivered, std::vector<ByteRange>{{*m_size - expected, expected}}))
    return RangeOutcome::FallBackToFull;
  return RangeOutcome::Fetched;
}

Result<RangeOutcome> RangeFetch::fetch(std::vector<ByteRange> ranges, const RangeSink& sink) {
  if (!m_size || m_validator.empty()) return RangeOutcome::FallBackToFull;
  const std::vector<ByteRange> wanted = merge_ranges(std::move(ranges), m_settings.merge_gap);
  for (const ByteRange& range : wanted) {
    if (range.end() > *m_size) return RangeOutcome::FallBackToFull;
  }
  std::vector<ByteRange> delivered;
  const std::size_t batch = std::max<std::size_t>(m_settings.max_ranges_per_request, 1);
  for (std::size_t first = 0; first < wanted.size(); first += batch) {
    if (m_settings.keep_going) TRY(m_settings.keep_going());
    const std::span<const ByteRange> asked =
        std::span(wanted).subspan(first, std::min(batch, wanted.size() - first));
    const auto answer = TRY(request(range_header_value(asked), sink, delivered));
    if (answer == Answer::FallBack) return RangeOutcome::FallBackToFull;
  }
  if (!ranges_cover(delivered, wanted)) return RangeOutcome::FallBackToFull;
  return RangeOutcome::Fetched;
}

Result<RangeFetch::Answer> RangeFetch::request(const std::string& range_value, const RangeSink& sink,
                                               std::vector<ByteRange>& delivered) {
  platform::HttpRequest request{
      m_url, {{"accept", "*/*"}, {"range", range_value}}, platform::kMaxRedirects, m_settings.stall_timeout};
  if (!m_validator.empty()) request.headers.emplace_back("if-range", m_validator);
  ++m_requests;

  bool fall_back = false;
  std::optional<ContentRange> single;
  std::uint64_t single_received = 0;
  std::unique_ptr<MultipartByteranges> multipart;
  auto not_usable = [&fall_back]() -> Status {
    fall_back = true;
    return fail(kNotUsable);
  };
  auto record = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
    if (m_size && offset + bytes.size() > *m_size) return not_usable();
    delivered.push_back({offset, bytes.size()});
    return sink(offset, bytes);
  };

  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    // A 200 is the whole file: the server ignored the range, or If-Range
    // found the file changed.
    if (head.status != platform::kHttpPartialContent) return not_usable();
    const auto etag = head.header("ETag");
    const auto last_modified = head.header("Last-Modified");
    if (m_validator.empty()) {
      // If-Range takes only a strong entity tag or a date.
      if (etag && !etag->starts_with("W/")) {
        m_validator = *etag;
      } else if (last_modified) {
        m_validator = *last_modified;
      } else {
        return not_usable();
      }
    } else if (is_entity_tag(m_validator) ? (etag && *etag != m_validator)
                                          : (last_modified && *last_modified != m_validator)) {
      // A server that does not honour If-Range still names its file.
      return not_usable();
    }
    const auto content_type = head.header("Content-Type");
    if (const auto boundary = content_type ? byteranges_boundary(*content_type) : std::nullopt) {
      multipart = std::make_unique<MultipartByteranges>(*boundary);
      return {};
    }
    const auto content_range = head.header("Content-Range");
    single = content_range ? parse_content_range(*content_range) : std::nullopt;
    if (!single || !single->complete_length) return not_usable();
    if (!m_size) m_size = single->complete_length;
    if (*m_size != *single->complete_length) return not_usable();
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    m_received += chunk.size();
    if (multipart) {
      TRY(multipart->feed(chunk, record));
      const auto complete = multipart->complete_length();
      if (complete && m_size && *complete != *m_size) return not_usable();
      return {};
    }
    if (single_received + chunk.size() > single->length()) return not_usable();
    const std::uint64_t offset = single->first + single_received;
    single_received += chunk.size();
    return record(offset, chunk);
  };
  callbacks.keep_going = m_settings.keep_going;

  auto response = platform::http_get(request, callbacks);
  if (fall_back) return Answer::FallBack;
  if (!response) {
    if (m_settings.describe_failure) return fail(m_settings.describe_failure(response.error()));
    return fail(response.error().detail);
  }
  if (multipart && !multipart->complete()) return Answer::FallBack;
  // The file's length is learnt from a single answer only; a first answer in
  // parts without one cannot be trusted to describe the file's end.
  if (!m_size && multipart) m_size = multipart->complete_length();
  if (!m_size) return Answer::FallBack;
  return Answer::Usable;
}

}  // namespace corvelle::ranges
