/*
 * Compares installed files with an index by size and CRC-32 and sorts them into good, damaged and
 * missing. Both entry points go through check_file, which reads in pieces into a buffer its caller
 * provides, so a whole verification needs only one. Progress is reported after each piece and once
 * more after each file.
 */
#include "release/internal/verify_files.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "archive/file_reader.h"
#include "platform/utf8_path.h"

namespace corvelle::release {

namespace {

namespace fs = std::filesystem;

// Large reads keep the disk streaming; the checksum (libdeflate's, which
// uses the processor's carry-less multiply) is far faster than any disk.
constexpr std::size_t kReadSize = 4u << 20;

FileState check_file(const fs::path& file, const library::IndexedFile& expected, std::span<std::byte> buffer,
                     const std::function<void(std::uint64_t)>& bytes_read) {
  std::error_code error;
  // With an error code this does not throw; a status that cannot be determined also ends up as
  // Missing.
  const fs::file_status status = fs::status(file, error);
  if (!fs::exists(status)) return FileState::Missing;
  if (!fs::is_regular_file(status)) return FileState::Damaged;
  auto reader = archive::FileReader::open(file);
  // A wrong size settles the matter before any data is read.
  if (!reader || reader->size() != expected.size) return FileState::Damaged;
  reader->advise_sequential(0, expected.size);
  // Zero is the starting value of the running CRC-32, and each piece continues from the last
  // result. An empty file skips the loop and must have 0 in the index.
  std::uint32_t crc = 0;
  for (std::uint64_t offset = 0; offset < expected.size;) {
    // The last piece is cut to what remains: a 10 MiB file is read as 4, 4 and 2 MiB.
    const auto piece = buffer.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), expected.size - offset)));
    // Shrunk while we read: a short read is damage like any other.
    if (!reader->read_exact(offset, piece)) return FileState::Damaged;
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, piece.data(), piece.size()));
    offset += piece.size();
    bytes_read(piece.size());
  }
  return crc == expected.crc32 ? FileState::Good : FileState::Damaged;
}

}  // namespace

FileState check_indexed_file(const fs::path& file, const library::IndexedFile& expected) {
  // The buffer is left uninitialised; only bytes that were read into it are summed.
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadSize);
  return check_file(file, expected, {buffer.get(), kReadSize}, [](std::uint64_t) {});
}

VerifyReport verify_files(const fs::path& game_folder, const library::FileIndex& index,
                          const VerifyProgress& progress) {
  VerifyCounts counts;
  counts.files_total = index.files.size();
  // The total must be known before the first progress call, which reports it with nothing done
  // yet.
  for (const auto& file : index.files) counts.bytes_total += file.size;
  if (progress) progress(counts);

  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadSize);
  VerifyReport report;
  for (const auto& file : index.files) {
    // Kept so that partial reads can be replaced by the full size: from 100, a missing file of 50
    // bytes still moves the count to 150.
    const std::uint64_t bytes_before = counts.bytes_done;
    const FileState state = check_file(game_folder / platform::path_from_utf8(file.path), file,
                                       {buffer.get(), kReadSize}, [&](std::uint64_t read) {
                                         counts.bytes_done += read;
                                         if (progress) progress(counts);
                                       });
    // A file that stopped short still counts whole, so the bytes end at the total.
    counts.bytes_done = bytes_before + file.size;
    ++counts.files_done;
    ++report.checked;
    if (state == FileState::Damaged) report.damaged.push_back(file.path);
    if (state == FileState::Missing) report.missing.push_back(file.path);
    if (progress) progress(counts);
  }
  // Both lists come out in path order, whatever the order of the index.
  std::sort(report.damaged.begin(), report.damaged.end());
  std::sort(report.missing.begin(), report.missing.end());
  return report;
}

}  // namespace corvelle::release
