#include "ranges/multipart_byteranges.h"

#include <algorithm>
#include <cctype>

namespace corvelle::ranges {

namespace {

constexpr const char* kBadMultipart = "invalid multipart/byteranges answer";
// Delimiter lines and part headers are short; more text than this waiting
// for its line end is not an answer of this kind. (A preamble is let go as
// it is read.)
constexpr std::size_t kMaxFramingText = 64 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> byteranges_boundary(std::string_view content_type) {
  const std::string type = lower(content_type);
  const auto semicolon = type.find(';');
  if (trimmed(std::string_view(type).substr(0, semicolon)) != "multipart/byteranges") return std::nullopt;
  // Parameter names are case-insensitive, the boundary's value is not.
  std::size_t at = semicolon;
  while (at != std::string::npos) {
    const std::size_t next = type.find(';', at + 1);
    const std::string_view parameter = trimmed(std::string_view(content_type).substr(at + 1, next - at - 1));
    const auto equals = parameter.find('=');
    if (equals != std::string_view::npos && lower(trimmed(parameter.substr(0, equals))) == "boundary") {
      std::string_view value = trimmed(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (value.empty()) return std::nullopt;
      return std::string(value);
    }
    at = next;
  }
  return std::nullopt;
}

MultipartByteranges::MultipartByteranges(std::string boundary, PartCheck check)
    : m_delimiter("--" + std::move(boundary)), m_check(std::move(check)) {}

Status MultipartByteranges::feed(std::span<const std::byte> bytes, const RangeSink& sink) {
  while (!bytes.empty() || (!m_text.empty() && m_state != State::Epilogue)) {
    if (m_state == State::Epilogue) return {};
    if (m_state == State::Data) {
      // Framing text already read past the headers is this part's data first.
      if (!m_text.empty()) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, m_text.size()));
        TRY(sink(m_offset, std::as_bytes(std::span(m_text.data(), take))));
        m_offset += take;
        m_remaining -= take;
        m_text.erase(0, take);
      }
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size()));
      if (take > 0) TRY(sink(m_offset, bytes.first(take)));
      m_offset += take;
      m_remaining -= take;
      bytes = bytes.subspan(take);
      if (m_remaining == 0) m_state = State::Delimiter;
      continue;
    }
    m_text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bytes = {};
    const std::size_t before = m_text.size();
    const State state_before = m_state;
    if (m_state == State::Preamble) TRY(take_preamble());
    if (m_state == State::Delimiter) TRY(take_delimiter());
    if (m_state == State::Headers) TRY(take_headers());
    if (m_state == state_before && m_text.size() == before) {
      // Waiting for more text.
      if (m_text.size() > kMaxFramingText) return fail(kBadMultipart);
      return {};
    }
  }
  return {};
}

// The first delimiter line starts the body or follows a line end; what comes
// before it is the preamble. Only a line end and a delimiter's worth of text
// need keeping while it is looked for.
Status MultipartByteranges::take_preamble() {
  if (!m_preamble_dropped && m_text.starts_with(m_delimiter)) {
    m_state = State::Delimiter;
    return {};
  }
  const std::string line_start = "\r\n" + m_delimiter;
  if (const auto at = m_text.find(line_start); at != std::string::npos) {
    m_text.erase(0, at);
    m_state = State::Delimiter;
    return {};
  }
  if (m_text.size() > line_start.size()) {
    m_text.erase(0, m_text.size() - line_start.size());
    m_preamble_dropped = true;
  }
  return {};
}

// A delimiter: the line end before it belongs to it, and only the body's
// very first line has none. After a part's data it must follow at once.
Status MultipartByteranges::take_delimiter() {
  const bool first_line = !m_parts_started && !m_preamble_dropped && !m_text.starts_with("\r");
  const std::string expected = (first_line ? "" : "\r\n") + m_delimiter;
  const std::size_t known = std::min(expected.size(), m_text.size());
  if (m_text.compare(0, known, expected, 0, known) != 0) return fail(kBadMultipart);
  const std::size_t after = expected.size();
  if (m_text.size() < after + 2) return {};
  if (m_text.compare(after, 2, "--") == 0) {
    m_state = State::Epilogue;
    m_text.clear();
    return {};
  }
  // Transport padding may stand between the boundary and its line end.
  const auto line_end = m_text.find("\r\n", after);
  std::string_view padding = std::string_view(m_text).substr(
      after, line_end == std::string::npos ? std::string::npos : line_end - after);
  // The line end's first half may have come alone.
  if (line_end == std::string::npos && padding.ends_with('\r')) padding.remove_suffix(1);
  if (!trimmed(padding).empty()) return fail(kBadMultipart);
  if (line_end == std::string::npos) return {};
  m_text.erase(0, line_end + 2);
  m_parts_started = true;
  m_state = State::Headers;
  return {};
}

Status MultipartByteranges::take_headers() {
  const auto end = m_text.find("\r\n\r\n");
  const bool no_fields = m_text.starts_with("\r\n");
  if (end == std::string::npos && !no_fields) return {};
  if (no_fields) return fail(kBadMultipart);
  std::optional<ContentRange> range;
  std::size_t start = 0;
  while (start < end) {
    const std::size_t line_end = std::min(m_text.find("\r\n", start), end);
    const std::string_view line = std::string_view(m_text).substr(start, line_end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && lower(trimmed(line.substr(0, colon))) == "content-range")
      range = parse_content_range(line.substr(colon + 1));
    start = line_end + 2;
  }
  if (!range) return fail(kBadMultipart);
  if (m_check) TRY(m_check(*range));
  if (range->complete_length) {
    if (m_complete_length && *m_complete_length != *range->complete_length) return fail(kBadMultipart);
    m_complete_length = range->complete_length;
  }
  m_text.erase(0, end + 4);
  m_offset = range->first;
  m_remaining = range->length();
  m_state = State::Data;
  return {};
}

}  // namespace corvelle::ranges
