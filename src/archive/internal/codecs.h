#pragma once
// One function per compression method. Each reads the entry's compressed
// bytes from `input` and hands decompressed chunks to `output`, using
// `buffer` for its output so nothing is allocated per chunk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "archive/internal/entry_stream.h"

struct libdeflate_decompressor;
struct inflate_state;

namespace corvelle::archive {

Status copy_stored(EntryInput& input, EntryOutput& output);
Status inflate64(EntryInput& input, EntryOutput& output);
Status decompress_bzip2(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);
Status decompress_zip_lzma(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                           std::uint64_t declared_size);
Status decompress_zstd(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);
Status decompress_xz(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);

// Deflate, three ways: libdeflate for entries small enough to hold whole
// (about half again as fast as zlib), ISA-L's streaming inflate for the rest
// (about a third faster than zlib), and zlib whenever either refuses the
// stream, since zlib names what is wrong with it; a damaged entry reads the
// same whatever its size. Keeps its buffers and decoders between entries.
class DeflateDecoder {
 public:
  // Entries up to this size (compressed and decompressed) are decoded whole.
  static constexpr std::uint64_t kMaxWholeEntrySize = 4u << 20;

  DeflateDecoder();
  ~DeflateDecoder();
  DeflateDecoder(const DeflateDecoder&) = delete;
  DeflateDecoder& operator=(const DeflateDecoder&) = delete;

  Status decode(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                std::uint64_t compressed_size, std::uint64_t declared_size);

 private:
  Status inflate_whole(EntryInput& input, EntryOutput& output, std::uint64_t compressed_size,
                       std::uint64_t declared_size);
  Status inflate_streaming(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer);

  libdeflate_decompressor* m_whole = nullptr;
  std::unique_ptr<std::byte[]> m_in;
  std::unique_ptr<std::byte[]> m_out;
  std::unique_ptr<inflate_state> m_stream;
};

}  // namespace corvelle::archive
