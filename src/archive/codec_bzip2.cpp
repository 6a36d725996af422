/*
 * Decompresses one entry's bzip2 data in a loop: a used-up input chunk is replaced by the next,
 * and each buffer of output is passed on before the decoder runs again, so memory use does not
 * grow with the entry.
 */
#include <bzlib.h>

#include "archive/internal/codecs.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

constexpr const char* kCodecName = "BZIP2";

class Bzip2Stream {
 public:
  Bzip2Stream() { m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
  // bzlib's end call is only valid after a successful init, hence the flag.
  ~Bzip2Stream() {
    if (m_ready) BZ2_bzDecompressEnd(&m_stream);
  }
  bool ready() const { return m_ready; }
  bz_stream& get() { return m_stream; }

 private:
  bz_stream m_stream{};
  bool m_ready = false;
};

const char* bzip2_detail(int code) {
  switch (code) {
    case BZ_DATA_ERROR_MAGIC:
      return "not a bzip2 stream";
    case BZ_MEM_ERROR:
      return "out of memory";
    default:
      return "corrupt compressed data";
  }
}

}  // namespace

Status decompress_bzip2(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer) {
  Bzip2Stream bzip2;
  if (!bzip2.ready()) return fail(corrupt_stream_text(kCodecName, "out of memory"));
  bz_stream& stream = bzip2.get();
  for (;;) {
    if (stream.avail_in == 0 && input.remaining() > 0) {
      auto chunk = TRY(input.next());
      stream.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(chunk.data()));
      stream.avail_in = static_cast<unsigned>(chunk.size());
    }
    stream.next_out = reinterpret_cast<char*>(buffer.data());
    stream.avail_out = static_cast<unsigned>(buffer.size());
    const int code = BZ2_bzDecompress(&stream);
    const std::size_t produced = buffer.size() - stream.avail_out;
    // Comes before the code is checked, since the call that reports BZ_STREAM_END can also deliver
    // the last bytes.
    TRY(output.put(buffer.first(produced)));
    if (code == BZ_STREAM_END) return {};
    if (code != BZ_OK) return fail(corrupt_stream_text(kCodecName, bzip2_detail(code)));
    // bzlib answers BZ_OK when it merely lacks input, so a cut-off stream would loop here forever.
    if (produced == 0 && stream.avail_in == 0 && input.remaining() == 0) return fail(kTruncatedData);
  }
}

}  // namespace corvelle::archive
