/*
 * Holds the fixed error texts that the archive code passes to fail, and builds the one kind that
 * varies, for damaged compressed streams. Most carry the invalid-archive prefix in full, so they
 * can be returned as they are without allocating or joining strings.
 */
#pragma once
// Detail texts of the reader besides the three public ones in zip_archive.h.
// Each names one way an archive can be bad, so a failed install says why.
#include <string>

namespace corvelle::archive {

inline constexpr const char* kNoEndOfCentralDirectory =
    "invalid Zip archive: Could not find central directory end";
inline constexpr const char* kMultiDisk =
    "invalid Zip archive: Archives spanning several disks are not supported";
inline constexpr const char* kBadZip64End = "invalid Zip archive: Invalid ZIP64 end of central directory";
inline constexpr const char* kCentralDirectoryOutOfFile =
    "invalid Zip archive: Central directory lies outside the file";
inline constexpr const char* kTooManyEntries =
    "invalid Zip archive: Entry count does not fit the central directory";
inline constexpr const char* kBadCentralHeader = "invalid Zip archive: Invalid central directory file header";
inline constexpr const char* kMissingZip64Field =
    "invalid Zip archive: ZIP64 extra field is missing a size or offset";
inline constexpr const char* kBadUnicodePath =
    "invalid Zip archive: Unicode path checksum does not match the stored name";
// Given when an entry's data would run past its limit and that limit is not the start of the
// central directory.
inline constexpr const char* kOverlappingEntries = "invalid Zip archive: Entries overlap";
inline constexpr const char* kDataPastCentralDirectory =
    "invalid Zip archive: Entry data lies past the central directory";
// Covers both a wrong signature and a header that does not fit in the entry's own part of the
// archive.
inline constexpr const char* kBadLocalHeader = "invalid Zip archive: Invalid local file header";
inline constexpr const char* kStoredSizeMismatch = "invalid Zip archive: Stored entry sizes differ";
inline constexpr const char* kDataTooLarge =
    "invalid Zip archive: Entry data is larger than its declared size";
inline constexpr const char* kDataTooSmall =
    "invalid Zip archive: Entry data is smaller than its declared size";
// Also returned by the file readers when the file ends before a read is filled, and by the tail
// reader for bytes it does not hold.
inline constexpr const char* kTruncatedData = "invalid Zip archive: Compressed data ends too early";
// Has no archive prefix: check_entry returns it for an index beyond the entry count, which says
// nothing about the archive itself.
inline constexpr const char* kEntryNotFound = "specified file not found in archive";
inline constexpr const char* kBadLzmaHeader = "invalid Zip archive: Invalid LZMA properties header";

inline constexpr const char* kInvalidPrefix = "invalid Zip archive: ";
// Put before the system's message by io_error_text on both platforms, which sets read failures
// apart from bad archives.
inline constexpr const char* kIoErrorPrefix = "i/o error: ";

// "invalid Zip archive: <codec>: <detail>" for a damaged compressed stream.
inline std::string corrupt_stream_text(const char* codec, const std::string& detail) {
  // The prefix becomes a std::string first, since two plain character pointers cannot be joined
  // with a plus.
  return std::string(kInvalidPrefix) + codec + ": " + detail;
}

}  // namespace corvelle::archive
