#include "integrity/remote_archive_end.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace corvelle::integrity {

namespace {

// Format notes (PKWARE APPNOTE 6.3): the end of central directory record is
// 22 bytes and a comment of up to 65,535; before it a ZIP64 archive has a
// 20-byte locator and, before that, the 56-byte ZIP64 end record. All of it
// lies in this many bytes at the end; the central directory ends where the
// first of those records begins.
constexpr std::uint64_t kEndRecordsLength = 22 + 0xFFFF + 20 + 56;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;

std::uint64_t read_le(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Where the central directory starts in the remote file, when the end
// records say so plainly; nothing otherwise (the reader then names the fault).
std::optional<std::uint64_t> central_directory_start(const std::string& tail, std::uint64_t tail_start) {
  if (tail.size() < 22) return std::nullopt;
  std::optional<std::size_t> end;
  for (std::size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (read_le(tail, at, 4) == kEndSignature && at + 22 + read_le(tail, at + 20, 2) <= tail.size()) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  std::uint64_t directory_size = read_le(tail, *end + 12, 4);
  std::size_t records_start = *end;
  if (*end >= 20 + 56 && read_le(tail, *end - 20, 4) == kZip64LocatorSignature &&
      read_le(tail, *end - 20 - 56, 4) == kZip64EndSignature) {
    records_start = *end - 20 - 56;
    directory_size = read_le(tail, records_start + 40, 8);
  }
  const std::uint64_t records_offset = tail_start + records_start;
  if (directory_size > records_offset) return std::nullopt;
  return records_offset - directory_size;
}

}  // namespace

Result<ranges::RangeOutcome> fetch_archive_end(ranges::RangeFetch& fetch,
                                               const std::filesystem::path& copy_path,
                                               std::optional<SparseFile>& copy) {
  std::vector<std::pair<std::uint64_t, std::string>> pieces;
  auto outcome = TRY(fetch.fetch_tail(
      kEndRecordsLength, [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
        pieces.emplace_back(offset, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return {};
      }));
  if (outcome == ranges::RangeOutcome::FallBackToFull) return outcome;
  const std::uint64_t size = *fetch.file_size();
  const std::uint64_t tail_start = size - std::min(size, kEndRecordsLength);
  std::string tail(static_cast<std::size_t>(size - tail_start), '\0');
  copy = TRY(SparseFile::create(copy_path, size));
  for (const auto& [offset, bytes] : pieces) {
    TRY(copy->write_at(offset, std::as_bytes(std::span(bytes))));
    // Pieces may reach before the tail when the server sent more.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (offset + i >= tail_start) tail[static_cast<std::size_t>(offset + i - tail_start)] = bytes[i];
    }
  }
  const auto directory_start = central_directory_start(tail, tail_start);
  if (!directory_start || *directory_start >= tail_start) return ranges::RangeOutcome::Fetched;
  return fetch.fetch(
      {{*directory_start, tail_start - *directory_start}},
      [&](std::uint64_t offset, std::span<const std::byte> bytes) { return copy->write_at(offset, bytes); });
}

}  // namespace corvelle::integrity
