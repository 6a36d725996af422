/*
 * Keeps a set of byte positions as half-open spans in ascending order that neither overlap nor
 * touch. Adding restores that order by merging, and the queries depend on it.
 */
#include "release/internal/arrived_spans.h"

#include <algorithm>

namespace corvelle::release {

ArrivedSpans::ArrivedSpans(const std::vector<ByteSpan>& spans) {
  for (const ByteSpan& span : spans) add(span);
}

void ArrivedSpans::add(ByteSpan span) {
  if (span.end <= span.begin) return;
  // The first span that ends at or after the new one's start is the first
  // that may join it; spans arrive mostly at the end, so this is short.
  auto first = std::lower_bound(m_spans.begin(), m_spans.end(), span.begin,
                                [](const ByteSpan& kept, std::uint64_t begin) { return kept.end < begin; });
  auto last = first;
  // Touching spans join too: 0-10 and 20-30 with 10-20 added become one span, 0-30.
  while (last != m_spans.end() && last->begin <= span.end) {
    span.begin = std::min(span.begin, last->begin);
    span.end = std::max(span.end, last->end);
    ++last;
  }
  first = m_spans.erase(first, last);
  m_spans.insert(first, span);
}

void ArrivedSpans::clip(std::uint64_t end) {
  std::erase_if(m_spans, [end](const ByteSpan& span) { return span.begin >= end; });
  // Only the last span can reach past end, as the others finish before it begins.
  if (!m_spans.empty()) m_spans.back().end = std::min(m_spans.back().end, end);
}

std::uint64_t ArrivedSpans::prefix() const {
  // A first span that starts later than 0 means no prefix.
  return !m_spans.empty() && m_spans.front().begin == 0 ? m_spans.front().end : 0;
}

std::uint64_t ArrivedSpans::total() const {
  std::uint64_t sum = 0;
  for (const ByteSpan& span : m_spans) sum += span.size();
  return sum;
}

// With 0-10 and 20-30 kept and end 40, the holes are 10-20 and 30-40.
std::vector<ByteSpan> ArrivedSpans::missing_before(std::uint64_t end) const {
  std::vector<ByteSpan> holes;
  std::uint64_t at = 0;
  for (const ByteSpan& span : m_spans) {
    if (span.begin >= end) break;
    if (span.begin > at) holes.push_back({at, span.begin});
    at = std::max(at, span.end);
  }
  if (at < end) holes.push_back({at, end});
  return holes;
}

}  // namespace corvelle::release
