#pragma once
// The archive's table of contents: the end records (classic and ZIP64) and
// the central directory's file headers, checked against the file's size and
// against each other before anything is decompressed.
#include <cstdint>
#include <vector>

#include "archive/file_reader.h"
#include "archive/zip_archive.h"

namespace corvelle::archive {

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;

inline constexpr std::uint16_t kMethodAes = 99;

struct EntryRecord {
  ZipEntryInfo info;
  std::uint16_t flags = 0;
  std::uint64_t local_header_offset = 0;
  // Where the next entry's local header (or the central directory) starts:
  // this entry's data must end before it.
  std::uint64_t data_limit = 0;
};

struct CentralDirectory {
  std::vector<EntryRecord> entries;
  std::uint64_t offset = 0;
};

Result<CentralDirectory> read_central_directory(const FileReader& file);

}  // namespace corvelle::archive
