#include <zstd.h>

#include "archive/internal/codecs.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

constexpr const char* kCodecName = "Zstandard";

struct DctxDeleter {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

// An entry may hold several frames back to back; the data ends cleanly only
// at a frame boundary.
Status decompress_zstd(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer) {
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> context(ZSTD_createDCtx());
  if (!context) return fail(corrupt_stream_text(kCodecName, "out of memory"));
  ZSTD_inBuffer in{nullptr, 0, 0};
  std::size_t hint = 1;  // 0 once a frame has been completed
  for (;;) {
    if (in.pos == in.size) {
      if (input.remaining() == 0) {
        if (hint != 0) return fail(kTruncatedData);
        return {};
      }
      auto chunk = TRY(input.next());
      in = ZSTD_inBuffer{chunk.data(), chunk.size(), 0};
    }
    ZSTD_outBuffer out{buffer.data(), buffer.size(), 0};
    hint = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(hint)) return fail(corrupt_stream_text(kCodecName, ZSTD_getErrorName(hint)));
    TRY(output.put(buffer.first(out.pos)));
    // A frame that is complete in the input may still hold output back.
    while (hint != 0 && out.pos == out.size) {
      out = ZSTD_outBuffer{buffer.data(), buffer.size(), 0};
      hint = ZSTD_decompressStream(context.get(), &out, &in);
      if (ZSTD_isError(hint)) return fail(corrupt_stream_text(kCodecName, ZSTD_getErrorName(hint)));
      TRY(output.put(buffer.first(out.pos)));
    }
  }
}

}  // namespace corvelle::archive
