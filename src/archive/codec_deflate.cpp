/*
 * Decompresses deflate entries with a fast decoder first and zlib as the fallback. Entries whose
 * compressed and declared sizes both fit kMaxWholeEntrySize go through libdeflate in one call;
 * larger ones go through ISA-L a buffer at a time. When either refuses the stream, the input is
 * rewound and zlib decodes it from the start, leaving out what the output already received. The
 * decoder objects are kept in DeflateDecoder and reused by later calls.
 */
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "archive/internal/codecs.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

constexpr const char* kCodecName = "Deflate";
// A fast decoder refused the stream (damaged, or it ended too early); zlib
// decodes it again to say what is wrong. Never reaches the caller.
constexpr const char* kRefused = "deflate stream refused";

class ZlibStream {
 public:
  // Negative window bits select raw deflate, without the zlib header and checksum that a ZIP entry
  // does not have.
  ZlibStream() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
  ~ZlibStream() {
    if (m_ready) inflateEnd(&m_stream);
  }
  bool ready() const { return m_ready; }
  z_stream& get() { return m_stream; }

 private:
  z_stream m_stream{};
  bool m_ready = false;
};

std::string zlib_detail(const z_stream& stream, int code) {
  // zlib leaves msg null for some codes, Z_NEED_DICT among them; zError then gives the general
  // text.
  if (stream.msg != nullptr) return stream.msg;
  return zError(code);
}

// zlib from the entry's first byte; the first `skip` decompressed bytes were
// already passed on by a fast decoder and are dropped.
Status inflate_with_zlib(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                         std::uint64_t skip) {
  ZlibStream zlib;
  if (!zlib.ready()) return fail(corrupt_stream_text(kCodecName, "out of memory"));
  z_stream& stream = zlib.get();
  for (;;) {
    if (stream.avail_in == 0 && input.remaining() > 0) {
      auto chunk = TRY(input.next());
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(chunk.data()));
      stream.avail_in = static_cast<uInt>(chunk.size());
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int code = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - stream.avail_out;
    std::span<const std::byte> fresh = buffer.first(produced);
    // With skip at 100 and 64 bytes per turn, the first turn drops 64, the second drops 36 and
    // passes on 28, and later turns pass on everything.
    const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip, fresh.size()));
    skip -= dropped;
    TRY(output.put(fresh.subspan(dropped)));
    if (code == Z_STREAM_END) return {};
    if (code == Z_DATA_ERROR || code == Z_NEED_DICT)
      return fail(corrupt_stream_text(kCodecName, zlib_detail(stream, code)));
    if (code == Z_MEM_ERROR) return fail(corrupt_stream_text(kCodecName, "out of memory"));
    // Z_BUF_ERROR is not fatal and lets the loop go on, so this check is what ends a stream that
    // stops too early.
    if (produced == 0 && stream.avail_in == 0 && input.remaining() == 0) return fail(kTruncatedData);
  }
}

}  // namespace

DeflateDecoder::DeflateDecoder() = default;

DeflateDecoder::~DeflateDecoder() {
  if (m_whole != nullptr) libdeflate_free_decompressor(m_whole);
}

Status DeflateDecoder::decode(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                              std::uint64_t compressed_size, std::uint64_t declared_size) {
  const bool whole = compressed_size <= kMaxWholeEntrySize && declared_size <= kMaxWholeEntrySize;
  auto fast = whole ? inflate_whole(input, output, compressed_size, declared_size)
                    : inflate_streaming(input, output, buffer);
  // Success and failures other than a refusal, such as one from the output, are final; zlib could
  // not change them.
  if (fast || fast.error() != kRefused) return fast;
  // Bytes handed to the output cannot be taken back, so their count becomes zlib's skip.
  const std::uint64_t already_passed_on = output.produced();
  input.rewind();
  return inflate_with_zlib(input, output, buffer, already_passed_on);
}

Status DeflateDecoder::inflate_whole(EntryInput& input, EntryOutput& output, std::uint64_t compressed_size,
                                     std::uint64_t declared_size) {
  // The decompressor and both buffers are made on the first small entry, so a decoder that meets
  // only large ones never pays for them.
  if (m_whole == nullptr) {
    m_whole = libdeflate_alloc_decompressor();
    if (m_whole == nullptr) return fail(corrupt_stream_text(kCodecName, "out of memory"));
    m_in = std::make_unique_for_overwrite<std::byte[]>(kMaxWholeEntrySize);
    m_out = std::make_unique_for_overwrite<std::byte[]>(kMaxWholeEntrySize);
  }
  const std::span<std::byte> in(m_in.get(), static_cast<std::size_t>(compressed_size));
  TRY(input.read_front(in));
  std::size_t in_used = 0;
  std::size_t out_size = 0;
  // One byte of room past the declared size tells "too large" from "exact".
  const std::size_t room =
      static_cast<std::size_t>(declared_size) + (declared_size < kMaxWholeEntrySize ? 1 : 0);
  // For a declared size of 10 the room is 11: a stream of 10 or 11 bytes succeeds and out_size
  // tells which, while 12 bytes report insufficient space. Passing &out_size also lets a stream
  // shorter than the room succeed.
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(m_whole, in.data(), in.size(), m_out.get(), room, &in_used, &out_size);
  // Already a clear answer, so it skips the zlib pass.
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return fail(kDataTooLarge);
  if (result != LIBDEFLATE_SUCCESS) return fail(kRefused);
  return output.put(std::span<const std::byte>(m_out.get(), out_size));
}

Status DeflateDecoder::inflate_streaming(EntryInput& input, EntryOutput& output,
                                         std::span<std::byte> buffer) {
  if (!m_stream) m_stream = std::make_unique<inflate_state>();
  inflate_state& state = *m_stream;
  // The state is reused between entries, so each one must start with a reset; crc_flag is set
  // after it because the reset clears that field.
  isal_inflate_init(&state);
  state.crc_flag = ISAL_DEFLATE;
  for (;;) {
    if (state.avail_in == 0 && input.remaining() > 0) {
      auto chunk = TRY(input.next());
      state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(chunk.data()));
      state.avail_in = static_cast<std::uint32_t>(chunk.size());
    }
    const std::uint32_t available_before = state.avail_in;
    state.next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
    state.avail_out = static_cast<std::uint32_t>(buffer.size());
    const int code = isal_inflate(&state);
    const std::size_t produced = buffer.size() - state.avail_out;
    TRY(output.put(buffer.first(produced)));
    // Running out of input or of output room is normal here and only leads to another turn.
    if (code != ISAL_DECOMP_OK && code != ISAL_END_INPUT && code != ISAL_OUT_OVERFLOW) return fail(kRefused);
    if (state.block_state == ISAL_BLOCK_FINISH) return {};
    const bool moved = produced > 0 || state.avail_in != available_before;
    // A turn without progress may repeat only if a fresh chunk can still be fetched. With input
    // left unused, or none to come, the next turn would be the same and the loop would never end.
    if (!moved && (state.avail_in > 0 || input.remaining() == 0)) return fail(kRefused);
  }
}

}  // namespace corvelle::archive
