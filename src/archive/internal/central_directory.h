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

using EntryRecord = ZipEntryRecord;
using CentralDirectory = ZipDirectory;

Result<CentralDirectory> read_central_directory(const ByteSource& file);

}  // namespace corvelle::archive
