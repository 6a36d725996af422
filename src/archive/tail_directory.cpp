#include <algorithm>
#include <cstring>
#include <optional>

#include "archive/internal/central_directory.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

// The archive as far as its tail goes. A read before the tail is noted, so
// that the caller learns where the bytes it lacks begin; the directory reader
// itself only sees a short archive.
class TailSource final : public ByteSource {
 public:
  explicit TailSource(const ZipTail& tail) : m_tail(tail) {}

  std::uint64_t size() const override { return m_tail.archive_size; }

  Status read_exact(std::uint64_t offset, std::span<std::byte> out) const override {
    if (offset > m_tail.archive_size || out.size() > m_tail.archive_size - offset)
      return fail(kTruncatedData);
    if (offset < m_tail.offset) {
      m_needed_from = std::min(m_needed_from.value_or(offset), offset);
      return fail(kTruncatedData);
    }
    const std::uint64_t at = offset - m_tail.offset;
    if (at > m_tail.bytes.size() || out.size() > m_tail.bytes.size() - at) return fail(kTruncatedData);
    if (!out.empty()) std::memcpy(out.data(), m_tail.bytes.data() + at, out.size());
    return {};
  }

  std::optional<std::uint64_t> needed_from() const { return m_needed_from; }

 private:
  const ZipTail& m_tail;
  mutable std::optional<std::uint64_t> m_needed_from;
};

}  // namespace

Result<ZipTailReading> read_directory_from_tail(const ZipTail& tail) {
  TailSource source(tail);
  auto directory = read_central_directory(source);
  if (const auto needed = source.needed_from()) return ZipTailReading{std::nullopt, *needed};
  if (!directory) return fail(directory.error());
  return ZipTailReading{std::move(*directory), 0};
}

}  // namespace corvelle::archive
