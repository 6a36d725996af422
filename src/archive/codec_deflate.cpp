#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

#include "archive/codecs.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

constexpr const char* kCodecName = "Deflate";

class ZlibStream {
 public:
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
  if (stream.msg != nullptr) return stream.msg;
  return zError(code);
}

}  // namespace

Status inflate_streaming(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer) {
  ZlibStream zlib;
  if (!zlib.ready()) return fail(corrupt_stream_text(kCodecName, "out of memory"));
  z_stream& stream = zlib.get();
  for (;;) {
    if (stream.avail_in == 0 && input.remaining() > 0) {
      auto chunk = input.next();
      if (!chunk) return fail(chunk.error());
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(chunk->data()));
      stream.avail_in = static_cast<uInt>(chunk->size());
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int code = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - stream.avail_out;
    if (auto put = output.put(buffer.first(produced)); !put) return put;
    if (code == Z_STREAM_END) return {};
    if (code == Z_DATA_ERROR || code == Z_NEED_DICT)
      return fail(corrupt_stream_text(kCodecName, zlib_detail(stream, code)));
    if (code == Z_MEM_ERROR) return fail(corrupt_stream_text(kCodecName, "out of memory"));
    if (produced == 0 && stream.avail_in == 0 && input.remaining() == 0) return fail(kTruncatedData);
  }
}

WholeInflater::~WholeInflater() {
  if (m_decompressor != nullptr) libdeflate_free_decompressor(m_decompressor);
}

Status WholeInflater::inflate(EntryInput& input, EntryOutput& output, std::uint64_t compressed_size,
                              std::uint64_t declared_size) {
  if (m_decompressor == nullptr) {
    m_decompressor = libdeflate_alloc_decompressor();
    if (m_decompressor == nullptr) return fail(corrupt_stream_text(kCodecName, "out of memory"));
    m_in = std::make_unique_for_overwrite<std::byte[]>(kMaxEntrySize);
    m_out = std::make_unique_for_overwrite<std::byte[]>(kMaxEntrySize);
  }
  const std::span<std::byte> in(m_in.get(), static_cast<std::size_t>(compressed_size));
  if (auto read = input.read_front(in); !read) return read;
  std::size_t in_used = 0;
  std::size_t out_size = 0;
  // One byte of room past the declared size tells "too large" from "exact".
  const std::size_t room = static_cast<std::size_t>(declared_size) + (declared_size < kMaxEntrySize ? 1 : 0);
  const libdeflate_result result = libdeflate_deflate_decompress_ex(m_decompressor, in.data(), in.size(),
                                                                    m_out.get(), room, &in_used, &out_size);
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return fail(kDataTooLarge);
  if (result != LIBDEFLATE_SUCCESS) return fail(kRejected);
  return output.put(std::span<const std::byte>(m_out.get(), out_size));
}

}  // namespace corvelle::archive
