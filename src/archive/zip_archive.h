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

// Receives decompressed data in order. Returning an error stops the copy.
using ChunkWriter = std::function<Status(std::span<const std::byte>)>;

class ZipArchive {
 public:
  // Opens and validates the central directory. "invalid Zip archive: ..." for
  // what is not a ZIP; "i/o error: <system text>" for read failures.
  static Result<std::unique_ptr<ZipArchive>> open(const std::filesystem::path& file);
  ~ZipArchive();

  std::size_t entry_count() const;
  const ZipEntryInfo& entry(std::size_t index) const;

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
