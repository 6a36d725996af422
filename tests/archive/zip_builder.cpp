/*
 * Builds ZIP archives in memory as strings, spelling out each header field so that a test can make
 * a field disagree with the data. build_zip walks the entries once, appending local headers and
 * data to the archive while collecting the central directory in a second string, then appends that
 * directory and the end records. The compressors make the bytes a caller puts into an entry's
 * `stored`; the caller sets the matching method number. BitWriter is the lower-level way to make
 * such bytes, one Deflate code at a time.
 */
#include "zip_builder.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace corvelle::archive::testing {

// Lowest byte first, with higher bytes dropped: 0x04034b50 in 4 bytes gives 50 4B 03 04, and 65536
// in 2 bytes gives 00 00. `bytes` must not exceed 8, the width of `value`.
std::string little_endian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::uint32_t crc32_of(std::string_view data) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The length counts the body alone, without these four bytes of id and length, and has to fit in
// 16 bits.
std::string extra_field(std::uint16_t id, std::string_view body) {
  return little_endian(id, 2) + little_endian(body.size(), 2) + std::string(body);
}

std::string unicode_path_extra(std::string_view stored_name, std::string_view unicode_name,
                               std::optional<std::uint32_t> crc) {
  // The CRC ties the field to the name in the header. Passing another value makes a field that
  // looks left over from an earlier name.
  const std::uint32_t name_crc = crc.value_or(crc32_of(stored_name));
  // The name has no length of its own: a reader takes the body size less 5, for the version byte
  // and the CRC.
  return extra_field(0x7075, std::string(1, '\x01') + little_endian(name_crc, 4) + std::string(unicode_name));
}

std::string raw_deflate(std::string_view data) {
  z_stream stream{};
  // Negative window bits leave out the zlib header and checksum, since ZIP method 8 holds bare
  // Deflate data.
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // With room for the worst case, the single Z_FINISH call below can write the whole stream. The
  // bound depends on the settings, so it is asked for after deflateInit2.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string zstd_compress(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
  out.resize(size);
  return out;
}

std::string xz_compress(std::string_view data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  // The encoder appends at `position` and moves it forward, so it starts at 0 and ends as the size
  // of the .xz stream.
  std::size_t position = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &position, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode");
  out.resize(position);
  return out;
}

std::string build_zip(const std::vector<BuilderEntry>& entries, const ArchiveOptions& options) {
  std::string archive = options.prefix;
  std::string directory;
  for (const BuilderEntry& entry : entries) {
    const std::string& data = entry.stored.empty() ? entry.content : entry.stored;
    // CRC and size describe the uncompressed bytes, so an entry with compressed `stored` data
    // still needs its `content`, or both values given explicitly.
    const std::uint32_t crc = entry.crc.value_or(crc32_of(entry.content));
    const std::uint64_t size = entry.uncompressed_size.value_or(entry.content.size());
    // The prefix is already in `archive`, so default offsets count from the start of the whole
    // string: after a 100-byte prefix the first entry is at 100.
    const std::uint64_t offset = entry.header_offset.value_or(archive.size());
    const std::uint64_t saturated = 0xFFFFFFFF;

    std::string local_extra = entry.local_extra;
    // The ZIP64 field puts the uncompressed size first, the reverse of the header, where the
    // compressed size comes first.
    if (entry.zip64) local_extra += extra_field(1, little_endian(size, 8) + little_endian(data.size(), 8));
    // `local_extra_size` changes only the stated length, not the bytes written. A reader that
    // trusts it looks for the data in the wrong place.
    archive += little_endian(entry.local_signature, 4) + little_endian(entry.zip64 ? 45 : 20, 2) +
               little_endian(entry.flags, 2) + little_endian(entry.method, 2) + little_endian(0, 4) +
               little_endian(crc, 4) + little_endian(entry.zip64 ? saturated : data.size(), 4) +
               little_endian(entry.zip64 ? saturated : size, 4) + little_endian(entry.name.size(), 2) +
               little_endian(entry.local_extra_size.value_or(local_extra.size()), 2) + entry.name +
               local_extra + data;

    std::string central_extra = entry.central_extra;
    // The central field also carries the offset, because the header below saturates that too. The
    // order of the three values is fixed by the format.
    if (entry.zip64)
      central_extra +=
          extra_field(1, little_endian(size, 8) + little_endian(data.size(), 8) + little_endian(offset, 8));
    directory += little_endian(0x02014b50, 4) + little_endian(entry.made_by, 2) +
                 little_endian(entry.zip64 ? 45 : 20, 2) + little_endian(entry.flags, 2) +
                 little_endian(entry.method, 2) + little_endian(0, 4) + little_endian(crc, 4) +
                 little_endian(entry.zip64 ? saturated : data.size(), 4) +
                 little_endian(entry.zip64 ? saturated : size, 4) + little_endian(entry.name.size(), 2) +
                 little_endian(central_extra.size(), 2) + little_endian(0, 2) + little_endian(0, 2) +
                 little_endian(0, 2) + little_endian(entry.external_attributes, 4) +
                 little_endian(entry.zip64 ? saturated : offset, 4) + entry.name + central_extra;
  }
  // Taken before the directory is appended, as this is where it starts.
  const std::uint64_t directory_offset = archive.size();
  const std::uint64_t count = options.entry_count.value_or(entries.size());
  archive += directory;
  if (options.zip64_end) {
    const std::uint64_t end_offset = archive.size();
    // 44 is the size of the rest of the record: 56 bytes in all, less the 4-byte signature and
    // this 8-byte field.
    archive += little_endian(0x06064b50, 4) + little_endian(44, 8) + little_endian(45, 2) +
               little_endian(45, 2) + little_endian(0, 4) + little_endian(0, 4) + little_endian(count, 8) +
               little_endian(count, 8) + little_endian(directory.size(), 8) +
               little_endian(directory_offset, 8);
    archive += little_endian(0x07064b50, 4) + little_endian(0, 4) + little_endian(end_offset, 8) +
               little_endian(1, 4);
  }
  // All-ones values in the classic record send a reader to the ZIP64 one. Without it the count is
  // cut to 16 bits, so an `entry_count` of 65537 is stated as 1.
  const bool saturate = options.zip64_end;
  archive += little_endian(0x06054b50, 4) + little_endian(options.disk_number, 2) +
             little_endian(options.disk_number, 2) + little_endian(saturate ? 0xFFFF : count, 2) +
             little_endian(saturate ? 0xFFFF : count, 2) +
             little_endian(saturate ? 0xFFFFFFFF : directory.size(), 4) +
             little_endian(saturate ? 0xFFFFFFFF : directory_offset, 4) + little_endian(0, 2);
  return archive;
}

// Between calls `m_count` is 0 to 7, the number of bits waiting in `m_buffer`. `count` may be at
// most 32.
void BitWriter::bits(std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    m_buffer |= ((value >> i) & 1u) << m_count;
    if (++m_count == 8) {
      m_out.push_back(static_cast<char>(m_buffer));
      m_buffer = 0;
      m_count = 0;
    }
  }
}

// Feeds the top bit first: code(6, 3), binary 110, sets the two lowest free bits and leaves the
// third clear, giving 3 in an empty byte.
void BitWriter::code(std::uint32_t code, int length) {
  for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
}

// Takes symbols 0 to 287. 'A' (65) becomes 0x71 in 8 bits, 144 becomes 0x190 in 9, and the
// end-of-block symbol 256 becomes seven zero bits.
void BitWriter::fixed_symbol(int symbol) {
  if (symbol < 144) return code(0x30 + symbol, 8);
  if (symbol < 256) return code(0x190 + (symbol - 144), 9);
  if (symbol < 280) return code(symbol - 256, 7);
  code(0xC0 + (symbol - 280), 8);
}

void BitWriter::align() {
  // On a byte boundary nothing is added, so aligning twice is the same as aligning once.
  if (m_count != 0) bits(0, 8 - m_count);
}

std::string BitWriter::finish() {
  align();
  return m_out;
}

}  // namespace corvelle::archive::testing
