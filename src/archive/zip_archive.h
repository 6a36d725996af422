#pragma once
// Our own ZIP reader. Opens an archive file, lists its entries in central-
// directory order and streams each entry's decompressed data with its CRC-32
// checked at the end. Hostile input yields an error text, never a crash, a
// hang or an unbounded allocation. Every method may be called from several
// threads on different ZipArchive objects that read the same file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvelle::archive {

// Error texts of the reader. Others are "invalid Zip archive: <detail>".
inline constexpr const char* kUnsupportedMethod = "unsupported Zip archive: Compression method not supported";
inline constexpr const char* kPasswordRequired = "unsupported Zip archive: Password required to decrypt file";
inline constexpr const char* kInvalidChecksum = "Invalid checksum";

struct ZipEntryInfo {
  std::string name;  // decoded stored name (UTF-8, CP437 or Unicode Path field)
  std::uint16_t method = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // declared; data past it is an error
  std::uint32_t crc32 = 0;
  std::uint16_t made_by_system = 0;  // high byte of "version made by" (3 = Unix)
  std::uint32_t external_attributes = 0;
  bool encrypted = false;
  bool is_directory_name() const { return !name.empty() && name.back() == '/'; }
  // Unix permission bits (rwx for user/group/other) when the entry was made on
  // Unix and carries them; 0 otherwise. Never set-id or sticky bits.
  std::uint32_t unix_permissions() const;
};

// An entry as the central directory describes it, and the part of the
// archive it owns: from its local header up to where the next entry's local
// header (or the central directory) begins. Once every byte of that part is
// at hand, the entry can be read, whatever is still missing elsewhere.
struct ZipEntryRecord {
  ZipEntryInfo info;
  std::uint16_t flags = 0;
  std::uint64_t local_header_offset = 0;
  std::uint64_t data_limit = 0;
};

// The archive's table of contents, checked against the archive's size and
// its entries against each other.
struct ZipDirectory {
  std::vector<ZipEntryRecord> entries;  // central-directory order
  std::uint64_t offset = 0;             // where the central directory begins
};

// The last bytes of an archive of `archive_size` bytes, from `offset` on:
// all a reader needs to know the archive's contents before the rest arrives.
struct ZipTail {
  std::uint64_t archive_size = 0;
  std::uint64_t offset = 0;
  std::vector<std::byte> bytes;
};

struct ZipTailReading {
  std::optional<ZipDirectory> directory;  // when the tail holds all of it
  std::uint64_t needed_from = 0;          // else: the tail must begin here (or before)
};

// Reads the end records and the central directory from `tail` alone. The
// error texts are those of ZipArchive::open for the same archive; an error
// means the archive is bad whatever lies before the tail.
Result<ZipTailReading> read_directory_from_tail(const ZipTail& tail);

// Checks what the central directory alone tells of an entry: its method is
// supported and it is not encrypted (the texts above).
Status check_entry_readable(const ZipEntryInfo& info);

// Blocks until the archive's bytes before `end` are in its file, for an
// archive that is still arriving; an error ends the read with that error.
using ArrivalWait = std::function<Status(std::uint64_t end)>;

// Receives decompressed data in order. Returning an error stops the copy.
using ChunkWriter = std::function<Status(std::span<const std::byte>)>;

class ZipArchive {
 public:
  // Opens and validates the central directory. "invalid Zip archive: ..." for
  // what is not a ZIP; "i/o error: <system text>" for read failures.
  static Result<std::unique_ptr<ZipArchive>> open(const std::filesystem::path& file);
  // Opens `file` with a table of contents read beforehand, from the same
  // archive's tail. `file` may still be arriving: every read first waits,
  // through `wait`, for the bytes it needs, so an entry is decompressed as
  // its data comes in.
  static Result<std::unique_ptr<ZipArchive>> open_with_directory(
      const std::filesystem::path& file, std::shared_ptr<const ZipDirectory> directory,
      ArrivalWait wait = {});
  ~ZipArchive();

  std::size_t entry_count() const;
  const ZipEntryInfo& entry(std::size_t index) const;
  const ZipEntryRecord& record(std::size_t index) const;

  // Checks that entry `index` can be read (local header present and
  // consistent, method supported, not encrypted) without decompressing it.
  Status check_entry(std::size_t index);

  // Decompresses entry `index` into `writer`, in chunks, comparing the CRC-32
  // at the end ("Invalid checksum"); data beyond the declared size is an error.
  Status read_entry(std::size_t index, const ChunkWriter& writer);

  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace corvelle::archive
