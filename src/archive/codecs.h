#pragma once
// One function per compression method. Each reads the entry's compressed
// bytes from `input` and hands decompressed chunks to `output`, using
// `buffer` for its output so nothing is allocated per chunk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "archive/entry_stream.h"

struct libdeflate_decompressor;

namespace corvelle::archive {

Status copy_stored(EntryInput& input, EntryOutput& output);
Status inflate_streaming(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);
Status inflate64(EntryInput& input, EntryOutput& output);
Status decompress_bzip2(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);
Status decompress_zip_lzma(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                           std::uint64_t declared_size);
Status decompress_zstd(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);
Status decompress_xz(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);

// Deflate for entries small enough to hold whole: libdeflate decodes a whole
// buffer about half again as fast as zlib streams it. Keeps its buffers and
// decompressor between entries.
class WholeInflater {
 public:
  // Entries up to this size (compressed and decompressed) go through here.
  static constexpr std::uint64_t kMaxEntrySize = 4u << 20;
  // The error when libdeflate refused the stream; nothing was output then.
  static constexpr const char* kRejected = "invalid Zip archive: Deflate: invalid compressed data";

  WholeInflater() = default;
  ~WholeInflater();
  WholeInflater(const WholeInflater&) = delete;
  WholeInflater& operator=(const WholeInflater&) = delete;

  Status inflate(EntryInput& input, EntryOutput& output, std::uint64_t compressed_size,
                 std::uint64_t declared_size);

 private:
  libdeflate_decompressor* m_decompressor = nullptr;
  std::unique_ptr<std::byte[]> m_in;
  std::unique_ptr<std::byte[]> m_out;
};

}  // namespace corvelle::archive
