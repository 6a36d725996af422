/*
 * Ties the central directory, the file reader and the codecs together into reading single entries.
 * read_entry first runs check_entry, which refuses unreadable entries and has locate_data find
 * where the compressed bytes begin; decode then picks a codec that moves data from an EntryInput
 * to an EntryOutput, and the output's finish has the last word on size and checksum. The buffers,
 * the deflate decoder and the cached data offsets live in Impl and are reused from entry to entry,
 * so one object serves one read at a time.
 */
#include "archive/zip_archive.h"

#include <array>
#include <optional>

#include "archive/file_reader.h"
#include "archive/internal/central_directory.h"
#include "archive/internal/codecs.h"
#include "archive/internal/deflate64.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;
// Cache-sized chunks: large enough that a call per chunk costs nothing,
// small enough to stay in L2 between the decoder, the CRC and the writer.
constexpr std::size_t kChunkSize = 256 * 1024;

enum class Method : std::uint16_t {
  kStored = 0,
  kDeflate = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
};

// Keep these cases in step with Impl::decode: a method missing here is refused before decode is
// reached, even if decode has a codec for it.
bool is_supported(std::uint16_t method) {
  switch (static_cast<Method>(method)) {
    case Method::kStored:
    case Method::kDeflate:
    case Method::kDeflate64:
    case Method::kBzip2:
    case Method::kLzma:
    case Method::kZstd:
    case Method::kXz:
      return true;
  }
  return false;
}

}  // namespace

std::uint32_t ZipEntryInfo::unix_permissions() const {
  constexpr std::uint16_t kUnix = 3;
  if (made_by_system != kUnix) return 0;
  // The upper 16 bits hold the Unix mode: 0x81ED0000 shifts down to 0x81ED, and the mask leaves
  // 0755, without the file type or set-id bits.
  return (external_attributes >> 16) & 0777;
}

// Members are initialized in declaration order, and the constructor counts on it: shared_directory
// must come before directory, which refers to its contents, and directory before data_start, which
// takes its length from it.
struct ZipArchive::Impl {
  Impl(FileReader reader, std::shared_ptr<const CentralDirectory> read_directory)
      : file(std::move(reader)),
        shared_directory(std::move(read_directory)),
        directory(*shared_directory),
        data_start(directory.entries.size()) {}

  FileReader file;
  ArrivalWait wait;  // empty for a file that is whole
  std::shared_ptr<const CentralDirectory> shared_directory;
  // Stays valid because shared_directory, held by the same object, keeps the table alive.
  const CentralDirectory& directory;
  // Where each entry's compressed data starts, once its local header is read.
  std::vector<std::optional<std::uint64_t>> data_start;
  std::unique_ptr<std::byte[]> in_buffer;
  std::unique_ptr<std::byte[]> out_buffer;
  DeflateDecoder deflate;

  Result<std::uint64_t> locate_data(std::size_t index);
  Status decode(const EntryRecord& record, EntryInput& input, EntryOutput& output);
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(const std::filesystem::path& file) {
  auto reader = TRY(FileReader::open(file));
  auto directory = TRY(read_central_directory(reader));
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::make_unique<Impl>(
      std::move(reader), std::make_shared<const CentralDirectory>(std::move(directory)))));
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::open_with_directory(
    const std::filesystem::path& file, std::shared_ptr<const ZipDirectory> directory, ArrivalWait wait) {
  auto reader = TRY(FileReader::open(file));
  auto impl = std::make_unique<Impl>(std::move(reader), std::move(directory));
  // Set before the archive is handed out, so the first local header read already waits; open
  // leaves it empty.
  impl->wait = std::move(wait);
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(impl)));
}

std::size_t ZipArchive::entry_count() const { return m_impl->directory.entries.size(); }

const ZipEntryInfo& ZipArchive::entry(std::size_t index) const {
  // at() throws std::out_of_range for a bad index, whereas check_entry and read_entry return an
  // error.
  return m_impl->directory.entries.at(index).info;
}

const ZipEntryRecord& ZipArchive::record(std::size_t index) const {
  return m_impl->directory.entries.at(index);
}

// Format notes: the local header is 30 bytes (signature, versions, flags,
// method, time, CRC and sizes, name and extra lengths) + name + extra; the
// central directory's copy of the sizes is the one trusted, since the local
// one may be zero when a data descriptor follows the data (bit 3).
Result<std::uint64_t> ZipArchive::Impl::locate_data(std::size_t index) {
  // A header that passed its checks once is not read again.
  if (data_start[index]) return *data_start[index];
  const EntryRecord& record = directory.entries[index];
  std::array<std::byte, kLocalHeaderSize> header{};
  if (record.local_header_offset + kLocalHeaderSize > record.data_limit) return fail(kBadLocalHeader);
  // Only the fixed 30 bytes are awaited and read; the name and extra field are skipped by their
  // lengths, not looked at.
  if (wait) TRY(wait(record.local_header_offset + kLocalHeaderSize));
  TRY(file.read_exact(record.local_header_offset, header));
  // Widened to 32 bits before shifting, so bytes combine in little-endian order: 50 4B 03 04 gives
  // 0x04034b50.
  const auto byte_at = [&header](std::size_t at) { return static_cast<std::uint32_t>(header[at]); };
  const std::uint32_t signature = byte_at(0) | byte_at(1) << 8 | byte_at(2) << 16 | byte_at(3) << 24;
  if (signature != kLocalHeaderSignature) return fail(kBadLocalHeader);
  const std::uint64_t name_size = byte_at(26) | byte_at(27) << 8;
  const std::uint64_t extra_size = byte_at(28) | byte_at(29) << 8;
  const std::uint64_t start = record.local_header_offset + kLocalHeaderSize + name_size + extra_size;
  // Testing start first keeps the subtraction from wrapping. With a header at 1000, a 9-byte name
  // and no extra field, start is 1039; a limit of 1500 then leaves room for 461 compressed bytes.
  if (start > record.data_limit || record.info.compressed_size > record.data_limit - start) {
    // The limit tells what the data would run into: the central directory, or the next entry's
    // local header.
    const bool is_last_region = record.data_limit == directory.offset;
    return fail(is_last_region ? kDataPastCentralDirectory : kOverlappingEntries);
  }
  // Stored only after the checks pass, so a refused entry is examined afresh on the next call.
  data_start[index] = start;
  return start;
}

Status check_entry_readable(const ZipEntryInfo& info) {
  // Tested before the method, so an encrypted entry with an unsupported method reports the
  // password.
  if (info.encrypted) return fail(kPasswordRequired);
  if (!is_supported(info.method)) return fail(kUnsupportedMethod);
  return {};
}

Status ZipArchive::check_entry(std::size_t index) {
  if (index >= entry_count()) return fail(kEntryNotFound);
  TRY(check_entry_readable(m_impl->directory.entries[index].info));
  TRY(m_impl->locate_data(index));
  return {};
}

Status ZipArchive::Impl::decode(const EntryRecord& record, EntryInput& input, EntryOutput& output) {
  const std::span<std::byte> buffer(out_buffer.get(), kChunkSize);
  switch (static_cast<Method>(record.info.method)) {
    case Method::kStored:
      // Stored data is its own output, so differing sizes contradict each other and are refused
      // before anything is written.
      if (record.info.compressed_size != record.info.uncompressed_size) return fail(kStoredSizeMismatch);
      return copy_stored(input, output);
    case Method::kDeflate:
      return deflate.decode(input, output, buffer, record.info.compressed_size,
                            record.info.uncompressed_size);
    case Method::kDeflate64:
      return inflate64(input, output);
    case Method::kBzip2:
      return decompress_bzip2(input, output, buffer);
    case Method::kLzma:
      return decompress_zip_lzma(input, output, buffer, record.info.uncompressed_size);
    case Method::kZstd:
      return decompress_zstd(input, output, buffer);
    case Method::kXz:
      return decompress_xz(input, output, buffer);
  }
  return fail(kUnsupportedMethod);
}

Status ZipArchive::read_entry(std::size_t index, const ChunkWriter& writer) {
  TRY(check_entry(index));
  const EntryRecord& record = m_impl->directory.entries[index];
  // Holds a value here, since check_entry succeeded and locate_data filled it.
  const std::uint64_t start = *m_impl->data_start[index];
  // Allocated on the first read, so an archive opened only to list its entries does without them.
  if (!m_impl->in_buffer) {
    m_impl->in_buffer = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
    m_impl->out_buffer = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
  }
  m_impl->file.advise_sequential(start, record.info.compressed_size);
  EntryInput input(m_impl->file, start, record.info.compressed_size,
                   std::span<std::byte>(m_impl->in_buffer.get(), kChunkSize),
                   m_impl->wait ? &m_impl->wait : nullptr);
  EntryOutput output(writer, record.info.uncompressed_size);
  TRY(m_impl->decode(record, input, output));
  // By now the writer has received the data, so a caller must not rely on what it wrote until this
  // returns success.
  return output.finish(record.info.crc32);
}

}  // namespace corvelle::archive
