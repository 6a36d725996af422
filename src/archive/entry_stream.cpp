/*
 * Reads an entry's compressed bytes in order and checks what comes out. Input advances its offset
 * and remaining count together, only after a successful read. Output keeps a running size and
 * CRC-32, which finish compares once all data is put.
 */
#include "archive/internal/entry_stream.h"

#include <libdeflate.h>

#include <algorithm>

#include "archive/zip_errors.h"

namespace corvelle::archive {

Result<std::span<const std::byte>> EntryInput::next() {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, m_buffer.size()));
  if (count == 0) return std::span<const std::byte>{};
  // The chunk is a view of m_buffer, so the next call overwrites it.
  const auto chunk = m_buffer.first(count);
  // The wait gets the end of the range: offset 100 and count 50 give 150.
  if (m_wait) TRY((*m_wait)(m_offset + count));
  TRY(m_file.read_exact(m_offset, chunk));
  m_offset += count;
  m_remaining -= count;
  return std::span<const std::byte>(chunk);
}

Status EntryInput::read_front(std::span<std::byte> out) {
  if (out.size() > m_remaining) return fail(kTruncatedData);
  if (m_wait) TRY((*m_wait)(m_offset + out.size()));
  TRY(m_file.read_exact(m_offset, out));
  m_offset += out.size();
  m_remaining -= out.size();
  return {};
}

Status EntryOutput::put(std::span<const std::byte> data) {
  if (data.empty()) return {};
  // Checked before counting or writing, so an oversized chunk leaves no trace.
  if (data.size() > room()) return fail(kDataTooLarge);
  m_produced += data.size();
  m_crc = libdeflate_crc32(m_crc, data.data(), data.size());
  return m_writer(data);
}

Status EntryOutput::finish(std::uint32_t expected_crc) const {
  if (m_produced != m_declared_size) return fail(kDataTooSmall);
  if (m_crc != expected_crc) return fail(kInvalidChecksum);
  return {};
}

}  // namespace corvelle::archive
