#include "archive/internal/central_directory.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <optional>

#include "archive/internal/byte_reader.h"
#include "archive/internal/name_decoding.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

// Format notes (PKWARE APPNOTE 6.3):
// - The end of central directory record (22 bytes + comment of up to 65,535
//   bytes) is the last record of the file, so it lies in the last 65,557
//   bytes. Its 16- and 32-bit counts and offsets saturate (0xFFFF,
//   0xFFFFFFFF) when the archive needs ZIP64.
// - A ZIP64 archive puts a 20-byte locator right before that record; the
//   locator points at the ZIP64 end record holding the 64-bit values.
// - Each central file header is 46 bytes + name + extra + comment; a
//   saturated size or offset is found in the ZIP64 extra field (0x0001),
//   whose 64-bit values appear in the fixed order uncompressed size,
//   compressed size, local header offset, disk number, each only when its
//   header field saturates.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint64_t kReservedEntries = 4096;

constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraUnicodePath = 0x7075;

constexpr std::uint16_t kSaturated16 = 0xFFFF;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint64_t>::max();

struct EndRecord {
  std::uint64_t position = 0;  // of the record that ends the central directory's region
  std::uint64_t entry_count = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};

std::uint32_t read_le32(const std::byte* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

Result<EndRecord> read_zip64_end(const ByteSource& file, std::uint64_t locator_position) {
  std::array<std::byte, kZip64LocatorSize> locator_bytes{};
  TRY(file.read_exact(locator_position, locator_bytes));
  ByteReader locator(locator_bytes);
  locator.u32();
  const std::uint32_t end_disk = locator.u32();
  const std::uint64_t end_offset = locator.u64();
  const std::uint32_t disk_count = locator.u32();
  if (end_disk != 0 || disk_count > 1) return fail(kMultiDisk);
  if (locator_position < kZip64EndSize) return fail(kBadZip64End);

  // The locator's offset counts from the archive's own start, so a program
  // in front of it (a self-extractor) moves the record away from where the
  // locator says. Without an extensible data sector the record ends right
  // at the locator: look there when the stated place does not hold it.
  std::array<std::byte, kZip64EndSize> end_bytes{};
  std::optional<std::uint64_t> record_position;
  for (const std::uint64_t candidate : {end_offset, locator_position - kZip64EndSize}) {
    if (candidate > locator_position - kZip64EndSize) continue;
    TRY(file.read_exact(candidate, end_bytes));
    if (read_le32(end_bytes.data()) == kZip64EndSignature) {
      record_position = candidate;
      break;
    }
  }
  if (!record_position) return fail(kBadZip64End);
  ByteReader end(end_bytes);
  end.u32();  // signature
  end.u64();  // size of the rest of the record
  end.u16();  // version made by
  end.u16();  // version needed
  const std::uint32_t disk = end.u32();
  const std::uint32_t directory_disk = end.u32();
  const std::uint64_t entries_on_disk = end.u64();
  EndRecord record;
  record.position = *record_position;
  record.entry_count = end.u64();
  record.directory_size = end.u64();
  record.directory_offset = end.u64();
  if (disk != 0 || directory_disk != 0 || entries_on_disk != record.entry_count) return fail(kMultiDisk);
  return record;
}

Result<EndRecord> find_end_record(const ByteSource& file) {
  const std::uint64_t tail_size = std::min<std::uint64_t>(file.size(), kEndSize + kMaxCommentSize);
  if (tail_size < kEndSize) return fail(kNoEndOfCentralDirectory);
  std::vector<std::byte> tail(tail_size);
  const std::uint64_t tail_start = file.size() - tail_size;
  TRY(file.read_exact(tail_start, tail));

  // The last signature whose record and comment fit in the file wins; a
  // signature inside a comment could otherwise hide the real record.
  std::optional<std::size_t> found;
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (read_le32(&tail[at]) != kEndSignature) continue;
    const std::size_t comment_size =
        static_cast<std::size_t>(tail[at + 20]) | static_cast<std::size_t>(tail[at + 21]) << 8;
    if (at + kEndSize + comment_size <= tail.size()) {
      found = at;
      break;
    }
  }
  if (!found) return fail(kNoEndOfCentralDirectory);

  ByteReader end(std::span<const std::byte>(tail).subspan(*found, kEndSize));
  end.u32();
  const std::uint16_t disk = end.u16();
  const std::uint16_t directory_disk = end.u16();
  const std::uint16_t entries_on_disk = end.u16();
  EndRecord record;
  record.position = tail_start + *found;
  record.entry_count = end.u16();
  record.directory_size = end.u32();
  record.directory_offset = end.u32();

  if (record.position >= kZip64LocatorSize) {
    const std::uint64_t locator_position = record.position - kZip64LocatorSize;
    std::array<std::byte, 4> signature{};
    TRY(file.read_exact(locator_position, signature));
    if (read_le32(signature.data()) == kZip64LocatorSignature) return read_zip64_end(file, locator_position);
  }
  if (disk != 0 || directory_disk != 0 || entries_on_disk != record.entry_count) return fail(kMultiDisk);
  return record;
}

// The central directory, read a window at a time. Its size is only what the
// end record claims until its bytes have been read, and a claim must not
// allocate: a short tail fetched over the network may claim gigabytes.
// Memory then follows the headers actually read.
class DirectoryStream {
 public:
  DirectoryStream(const ByteSource& file, std::uint64_t offset, std::uint64_t size)
      : m_file(file), m_next(offset), m_left(size) {}

  // The next `count` bytes, valid until the next call. kBadCentralHeader
  // when the directory ends sooner; a failed read's own text otherwise.
  Result<std::span<const std::byte>> take(std::size_t count) {
    const std::size_t have = m_window.size() - m_start;
    if (have < count) {
      if (count - have > m_left) return fail(kBadCentralHeader);
      m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(m_start));
      m_start = 0;
      const std::uint64_t wanted =
          std::max<std::uint64_t>(count - have, kWindowSize - std::min(kWindowSize, have));
      const std::size_t more = static_cast<std::size_t>(std::min(m_left, wanted));
      m_window.resize(have + more);
      TRY(m_file.read_exact(m_next, std::span<std::byte>(m_window).subspan(have)));
      m_next += more;
      m_left -= more;
    }
    const auto out = std::span<const std::byte>(m_window).subspan(m_start, count);
    m_start += count;
    return out;
  }

 private:
  static constexpr std::uint64_t kWindowSize = 1u << 20;
  const ByteSource& m_file;
  std::uint64_t m_next;  // where the bytes after the window begin
  std::uint64_t m_left;  // of the directory, not yet in the window
  std::vector<std::byte> m_window;
  std::size_t m_start = 0;  // first byte of the window not yet taken
};

struct RawHeader {
  std::uint16_t flags = 0;
  std::uint16_t disk = 0;
  std::string_view name;
  std::span<const std::byte> extra;
};

// Replaces saturated fields with their ZIP64 values.
Status apply_zip64_field(ByteReader field, EntryRecord& record, RawHeader& raw) {
  auto take = [&field](auto& value) -> bool {
    if (field.remaining() < 8) return false;
    value = field.u64();
    return true;
  };
  bool ok = true;
  if (record.info.uncompressed_size == kSaturated32) ok = ok && take(record.info.uncompressed_size);
  if (record.info.compressed_size == kSaturated32) ok = ok && take(record.info.compressed_size);
  if (record.local_header_offset == kSaturated32) ok = ok && take(record.local_header_offset);
  if (ok && raw.disk == kSaturated16) {
    if (field.remaining() < 4) return fail(kMissingZip64Field);
    raw.disk = field.u32() == 0 ? 0 : 1;
  }
  if (!ok) return fail(kMissingZip64Field);
  return {};
}

bool needs_zip64(const EntryRecord& record) {
  return record.info.uncompressed_size == kSaturated32 || record.info.compressed_size == kSaturated32 ||
         record.local_header_offset == kSaturated32;
}

// Format notes, Info-ZIP Unicode Path extra field (0x7075): version (1 byte,
// 1), CRC-32 of the header's stored name (4 bytes), the name in UTF-8. The
// checksum ties the field to the name it was written for; a field left
// behind by a tool that renamed the entry must not win.
Status apply_extra_fields(EntryRecord& record, RawHeader& raw) {
  ByteReader extra(raw.extra);
  bool zip64_seen = false;
  while (extra.remaining() >= 4) {
    const std::uint16_t id = extra.u16();
    const std::uint16_t size = extra.u16();
    if (size > extra.remaining()) break;  // a damaged trailing field carries nothing we need
    ByteReader field(extra.bytes(size));
    if (id == kExtraZip64 && !zip64_seen) {
      zip64_seen = true;
      TRY(apply_zip64_field(field, record, raw));
    } else if (id == kExtraUnicodePath && size >= 5) {
      if (field.u8() != 1) continue;
      const std::uint32_t name_crc = field.u32();
      const std::string_view unicode_name = field.text(field.remaining());
      const std::uint32_t actual = libdeflate_crc32(0, raw.name.data(), raw.name.size());
      if (actual != name_crc) return fail(kBadUnicodePath);
      record.info.name = sanitize_utf8(unicode_name);
    }
  }
  if (!zip64_seen && needs_zip64(record)) return fail(kMissingZip64Field);
  return {};
}

Result<EntryRecord> read_central_header(DirectoryStream& directory) {
  const auto fixed_bytes = TRY(directory.take(kCentralHeaderSize));
  ByteReader fixed(fixed_bytes);
  if (fixed.u32() != kCentralHeaderSignature) return fail(kBadCentralHeader);
  EntryRecord record;
  RawHeader raw;
  const std::uint16_t made_by = fixed.u16();
  record.info.made_by_system = made_by >> 8;
  fixed.u16();  // version needed
  raw.flags = fixed.u16();
  record.flags = raw.flags;
  record.info.method = fixed.u16();
  fixed.u32();  // modification time and date
  record.info.crc32 = fixed.u32();
  record.info.compressed_size = fixed.u32();
  record.info.uncompressed_size = fixed.u32();
  const std::uint16_t name_size = fixed.u16();
  const std::uint16_t extra_size = fixed.u16();
  const std::uint16_t comment_size = fixed.u16();
  raw.disk = fixed.u16();
  fixed.u16();  // internal attributes
  record.info.external_attributes = fixed.u32();
  record.local_header_offset = fixed.u32();

  // The fixed part's bytes are gone once the rest is taken.
  const auto variable_bytes =
      TRY(directory.take(std::size_t{name_size} + std::size_t{extra_size} + std::size_t{comment_size}));
  ByteReader variable(variable_bytes);
  raw.name = variable.text(name_size);
  raw.extra = variable.bytes(extra_size);

  record.info.name = (raw.flags & kFlagUtf8) ? sanitize_utf8(raw.name) : cp437_to_utf8(raw.name);
  TRY(apply_extra_fields(record, raw));
  if (raw.disk != 0) return fail(kMultiDisk);
  record.info.encrypted =
      (raw.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 || record.info.method == kMethodAes;
  return record;
}

// Every entry's data must lie in its own part of the file, before the
// central directory. Entries that share bytes are how a small archive
// claims terabytes (one deflate stream referenced by every entry).
Status assign_data_limits(CentralDirectory& directory, std::uint64_t file_size) {
  auto& entries = directory.entries;
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
    return entries[a].local_header_offset < entries[b].local_header_offset;
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    EntryRecord& record = entries[order[k]];
    const bool is_last = k + 1 == order.size();
    const std::uint64_t limit = is_last ? directory.offset : entries[order[k + 1]].local_header_offset;
    // Sizes are bounded by the file's size first, so the sum cannot wrap.
    if (record.info.compressed_size > file_size || record.local_header_offset > file_size)
      return fail(kDataPastCentralDirectory);
    const std::uint64_t minimum_end =
        record.local_header_offset + kLocalHeaderSize + record.info.compressed_size;
    if (minimum_end > directory.offset) return fail(kDataPastCentralDirectory);
    if (minimum_end > limit) return fail(kOverlappingEntries);
    record.data_limit = limit;
  }
  return {};
}

// A self-extracting archive is a program with an archive appended, and
// the archive's offsets still count from its own first byte: the central
// directory then ends that many bytes before the end record that follows
// it. unzip and Python's zipfile shift every offset by the difference, and
// so does this reader, when a central header is found at the shifted place
// (unzip's own test); otherwise the offsets are taken as they are. An
// archive whose offsets were adjusted for its prefix (zip -A) shows no
// difference at all.
Result<std::uint64_t> prefix_size(const ByteSource& file, const EndRecord& end) {
  const std::uint64_t prefix = end.position - end.directory_offset - end.directory_size;
  if (prefix == 0 || end.directory_size < 4) return std::uint64_t{0};
  std::array<std::byte, 4> signature{};
  TRY(file.read_exact(end.directory_offset + prefix, signature));
  return read_le32(signature.data()) == kCentralHeaderSignature ? prefix : 0;
}

}  // namespace

Result<CentralDirectory> read_central_directory(const ByteSource& file) {
  auto end = TRY(find_end_record(file));
  if (end.directory_offset > end.position || end.directory_size > end.position - end.directory_offset)
    return fail(kCentralDirectoryOutOfFile);
  if (end.entry_count > end.directory_size / kCentralHeaderSize) return fail(kTooManyEntries);
  auto prefix = TRY(prefix_size(file, end));

  CentralDirectory directory;
  directory.offset = end.directory_offset + prefix;
  // The count is a claim as well; the list grows with the headers read.
  directory.entries.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(end.entry_count, kReservedEntries)));
  DirectoryStream reader(file, directory.offset, end.directory_size);
  for (std::uint64_t i = 0; i < end.entry_count; ++i) {
    auto record = TRY(read_central_header(reader));
    // Saturates rather than wraps; the limits below refuse it then.
    record.local_header_offset =
        record.local_header_offset > kMaxOffset - prefix ? kMaxOffset : record.local_header_offset + prefix;
    directory.entries.push_back(std::move(record));
  }
  TRY(assign_data_limits(directory, file.size()));
  return directory;
}

}  // namespace corvelle::archive
