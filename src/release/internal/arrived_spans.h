#pragma once
// Which bytes of a download are in its file. One connection fills the file
// from its start, so its length says it all; several connections fill spans
// of it at once, and what lies between them is a hole until it comes.
#include <cstdint>
#include <vector>

namespace corvelle::release {

// Bytes [begin, end) of a file.
struct ByteSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  std::uint64_t size() const { return end - begin; }
  bool operator==(const ByteSpan&) const = default;
};

class ArrivedSpans {
 public:
  ArrivedSpans() = default;
  // Any spans, in any order: kept sorted, joined where they meet or overlap.
  explicit ArrivedSpans(const std::vector<ByteSpan>& spans);

  void add(ByteSpan span);
  // Forgets whatever lies at or after `end`.
  void clip(std::uint64_t end);

  // How many bytes from the file's start are in without a hole.
  std::uint64_t prefix() const;
  std::uint64_t total() const;
  // The holes in [0, end), in the file's order.
  std::vector<ByteSpan> missing_before(std::uint64_t end) const;
  const std::vector<ByteSpan>& spans() const { return m_spans; }

 private:
  std::vector<ByteSpan> m_spans;  // sorted, apart, none empty
};

}  // namespace corvelle::release
