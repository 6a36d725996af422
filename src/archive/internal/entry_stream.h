#pragma once
// The two ends every codec works between: the entry's compressed bytes, read
// from the file in bounded chunks, and the decompressed bytes, checked against
// the declared size and CRC-32 on the way to the caller's writer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/file_reader.h"
#include "archive/zip_archive.h"

namespace corvelle::archive {

class EntryInput {
 public:
  // `wait`, when given, is asked for each chunk's bytes before they are read.
  EntryInput(const FileReader& file, std::uint64_t offset, std::uint64_t length, std::span<std::byte> buffer,
             const ArrivalWait* wait = nullptr)
      : m_file(file),
        m_wait(wait),
        m_start(offset),
        m_length(length),
        m_offset(offset),
        m_remaining(length),
        m_buffer(buffer) {}

  std::uint64_t remaining() const { return m_remaining; }
  // The next chunk of compressed bytes; empty once all have been read.
  Result<std::span<const std::byte>> next();
  // Reads exactly `out.size()` bytes from the front (a codec's own header).
  Status read_front(std::span<std::byte> out);
  // Starts over from the entry's first compressed byte.
  void rewind() {
    m_offset = m_start;
    m_remaining = m_length;
  }

 private:
  const FileReader& m_file;
  const ArrivalWait* m_wait;
  std::uint64_t m_start;
  std::uint64_t m_length;
  std::uint64_t m_offset;
  std::uint64_t m_remaining;
  std::span<std::byte> m_buffer;
};

class EntryOutput {
 public:
  EntryOutput(const ChunkWriter& writer, std::uint64_t declared_size)
      : m_writer(writer), m_declared_size(declared_size) {}

  // Passes `data` on; data past the declared size is refused before it is
  // written, so a lying header cannot fill the disk.
  Status put(std::span<const std::byte> data);
  std::uint64_t produced() const { return m_produced; }
  std::uint64_t room() const { return m_declared_size - m_produced; }
  // The stream has ended: the size must match and then the checksum.
  Status finish(std::uint32_t expected_crc) const;

 private:
  const ChunkWriter& m_writer;
  std::uint64_t m_declared_size;
  std::uint64_t m_produced = 0;
  std::uint32_t m_crc = 0;
};

}  // namespace corvelle::archive
