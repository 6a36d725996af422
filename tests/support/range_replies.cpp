/*
 * Works out the HTTP reply to a request head without touching a socket. parse_request_head
 * extracts the two headers that matter, and range_reply resolves them against the file and builds
 * status, headers and body. The reply starts out as the whole file, and the early returns that
 * leave it so are the fallback for requests whose ranges do not apply. RangeSupport and
 * SeveralRanges select the ways in which a server departs from the usual answer.
 */
#include "support/range_replies.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace corvelle::testing {

namespace {

struct Span {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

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

std::optional<std::uint64_t> number(const std::string& text) {
  // stoull alone would accept leading blanks, a sign and trailing text, so only digits get through
  // to it. A number too large for it throws and ends as nullopt.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    return std::stoull(text);
  } catch (...) {
    return std::nullopt;
  }
}

// The satisfiable ranges of a Range value, in the order asked; nothing when
// the value cannot be read at all.
std::optional<std::vector<Span>> parse_ranges(const std::string& value, std::uint64_t size) {
  if (!value.starts_with("bytes=")) return std::nullopt;
  std::vector<Span> spans;
  std::size_t start = 6;
  // The comparison includes the end itself, so a trailing comma yields one more, empty item, which
  // has no dash and makes the whole value unreadable.
  while (start <= value.size()) {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    const std::string spec = trimmed(value.substr(start, comma - start));
    start = comma + 1;
    const auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const auto first = number(spec.substr(0, dash));
    const auto last = number(spec.substr(dash + 1));
    if (!first && !last) return std::nullopt;
    if (!first) {  // the last N bytes
      if (*last == 0 || size == 0) continue;
      // Of 100 bytes, "-30" gives 70 to 99, and "-500" is cut down to the whole file, 0 to 99.
      spans.push_back({size - std::min(*last, size), size - 1});
      continue;
    }
    if (last && *last < *first) return std::nullopt;
    // Of 100 bytes, "100-" is dropped here, while "90-" and "90-200" both become 90 to 99 below.
    // An empty file drops every such range, so size - 1 cannot wrap around.
    if (*first >= size) continue;
    spans.push_back({*first, std::min(last.value_or(size - 1), size - 1)});
  }
  return spans;
}

std::string content_range(const Span& span, std::uint64_t size) {
  return "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" + std::to_string(size);
}

}  // namespace

RequestSeen parse_request_head(const std::string& head) {
  RequestSeen seen;
  // Starting at the first line break skips the request line. Each header lies between one break
  // and the next.
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", start + 2);
    if (end == std::string::npos) break;
    const std::string line = head.substr(start + 2, end - start - 2);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      // Header names are compared in lower case because HTTP ignores their case. If a header is
      // repeated, its last value counts.
      const std::string name = lower(line.substr(0, colon));
      const std::string value = trimmed(line.substr(colon + 1));
      if (name == "range") seen.range = value;
      if (name == "if-range") seen.if_range = value;
    }
    start = end;
  }
  return seen;
}

RangeReply range_reply(const ServedFile& file, RangeSupport support, const RequestSeen& request,
                       const SeveralRanges& several) {
  RangeReply reply;
  if (!file.etag.empty()) reply.headers.push_back("ETag: " + file.etag);
  if (!file.last_modified.empty()) reply.headers.push_back("Last-Modified: " + file.last_modified);
  if (support != RangeSupport::Ignored) reply.headers.push_back("Accept-Ranges: bytes");
  reply.body = file.body;
  const std::uint64_t size = file.body.size();
  auto spans = request.range ? parse_ranges(*request.range, size) : std::nullopt;
  // No value here means no Range header or an unreadable one, and the whole file is sent. An empty
  // list is different: the ranges were readable but none lies in the file, which leads to 416.
  if (support == RangeSupport::Ignored || !spans) return reply;
  // If-Range has to equal the ETag or the date character for character. The checks for empty keep
  // an empty If-Range from matching a validator the file does not have.
  const bool same_file = !request.if_range || (!file.etag.empty() && *request.if_range == file.etag) ||
                         (!file.last_modified.empty() && *request.if_range == file.last_modified);
  if (!same_file) return reply;
  if (spans->empty()) {
    reply.status = 416;
    reply.reason = "Range Not Satisfiable";
    reply.headers.push_back("Content-Range: bytes */" + std::to_string(size));
    reply.body.clear();
    return reply;
  }
  // A cap of 0 applies the manner to any request for several ranges. With a cap of 10, ten ranges
  // are answered normally and eleven are not. Dropped ranges do not count.
  const bool several_met = spans->size() > 1 && (several.cap == 0 || spans->size() > several.cap);
  if (several_met && several.manner == SeveralRangesManner::WholeFile) return reply;
  if (several_met && several.manner == SeveralRangesManner::NoAnswer) {
    // 0 is no HTTP status, so a caller that asks for this manner must look for it before writing a
    // status line.
    reply.status = 0;
    return reply;
  }
  if (several_met && several.manner == SeveralRangesManner::Refused) {
    reply.status = several.refusal_status;
    reply.reason = "Refused";
    reply.body.clear();
    return reply;
  }
  if (several_met && several.manner == SeveralRangesManner::FirstRangeOnly)
    spans->erase(spans->begin() + 1, spans->end());
  reply.status = 206;
  reply.reason = "Partial Content";
  if (spans->size() == 1 || support == RangeSupport::SpanningOne || support == RangeSupport::WrongStart) {
    Span span = spans->front();
    // Ranges 10-19 and 50-59 become the single range 10-59, including the bytes between them that
    // nobody asked for.
    if (spans->size() > 1) {
      for (const Span& s : *spans) {
        span.first = std::min(span.first, s.first);
        span.last = std::max(span.last, s.last);
      }
    }
    // 10-19 turns into 9-19, eleven bytes. Header and body still agree with each other and differ
    // only from the request; a range from 0 cannot move and stays right.
    if (support == RangeSupport::WrongStart && span.first > 0) --span.first;
    reply.headers.push_back("Content-Range: " + content_range(span, size));
    reply.body = file.body.substr(span.first, span.last - span.first + 1);
    return reply;
  }
  reply.headers.push_back(std::string("Content-Type: multipart/byteranges; boundary=") + kRangeBoundary);
  reply.body.clear();
  for (const Span& span : *spans) {
    // Parts keep the order of the request, and overlapping ranges are not merged. Each delimiter
    // brings its own leading line break, so the body begins with an empty line.
    reply.body += std::string("\r\n--") + kRangeBoundary +
                  "\r\nContent-Type: application/zip\r\nContent-Range: " + content_range(span, size) +
                  "\r\n\r\n" + file.body.substr(span.first, span.last - span.first + 1);
  }
  reply.body += std::string("\r\n--") + kRangeBoundary + "--\r\n";
  return reply;
}

}  // namespace corvelle::testing
