#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "archive/internal/byte_reader.h"
#include "archive/internal/codecs.h"
#include "archive/zip_errors.h"

namespace corvelle::archive {
namespace {

// An XZ entry may ask for at most this much decoder memory; xz -9 needs 65 MiB.
constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{256} << 20;
constexpr std::uint32_t kMinDictionary = 4096;
// The largest dictionary a ZIP's LZMA entry gets, whatever its header and its
// declared size claim (both come from the archive): 7-Zip's strongest preset
// uses 64 MiB. A stream that really reaches further back fails as corrupt.
constexpr std::uint32_t kMaxDictionary = 64u * 1024 * 1024;

class LzmaStream {
 public:
  ~LzmaStream() { lzma_end(&m_stream); }
  lzma_stream& get() { return m_stream; }

 private:
  lzma_stream m_stream = LZMA_STREAM_INIT;
};

const char* lzma_detail(lzma_ret code) {
  switch (code) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
      return "not an xz stream";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_BUF_ERROR:
      return "compressed data ends too early";
    default:
      return "corrupt compressed data";
  }
}

Status run_lzma(lzma_stream& stream, EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                const char* codec) {
  for (;;) {
    if (stream.avail_in == 0 && input.remaining() > 0) {
      auto chunk = TRY(input.next());
      stream.next_in = reinterpret_cast<const std::uint8_t*>(chunk.data());
      stream.avail_in = chunk.size();
    }
    stream.next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
    stream.avail_out = buffer.size();
    const lzma_action action = input.remaining() == 0 ? LZMA_FINISH : LZMA_RUN;
    const lzma_ret code = lzma_code(&stream, action);
    const std::size_t produced = buffer.size() - stream.avail_out;
    TRY(output.put(buffer.first(produced)));
    if (code == LZMA_STREAM_END) return {};
    if (code == LZMA_BUF_ERROR && input.remaining() == 0) return fail(kTruncatedData);
    if (code != LZMA_OK) return fail(corrupt_stream_text(codec, lzma_detail(code)));
  }
}

}  // namespace

// Format notes, ZIP method 14: the entry data starts with the LZMA SDK
// version (2 bytes), the size of the properties (2 bytes, 5) and the
// properties themselves (lc/lp/pb byte, 32-bit dictionary size), followed by
// a raw LZMA1 stream. General-purpose bit 1 says the stream ends with an
// end-of-stream marker; without it, the stream ends after the uncompressed
// size from the central directory. Either is accepted at that size.
Status decompress_zip_lzma(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer,
                           std::uint64_t declared_size) {
  std::array<std::byte, 9> header{};
  if (input.remaining() < header.size()) return fail(kBadLzmaHeader);
  TRY(input.read_front(header));
  ByteReader fields(header);
  fields.u16();  // SDK version
  if (fields.u16() != 5) return fail(kBadLzmaHeader);
  const auto properties = fields.bytes(5);

  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(properties.data()),
                             properties.size()) != LZMA_OK)
    return fail(kBadLzmaHeader);
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // A stream never looks further back than its own length, so a dictionary
  // larger than the entry is memory spent on a number in a header.
  const std::uint64_t useful = std::max<std::uint64_t>(declared_size, kMinDictionary);
  options->dict_size = static_cast<std::uint32_t>(
      std::min<std::uint64_t>({options->dict_size, useful, std::uint64_t{kMaxDictionary}}));
  options->dict_size = std::max(options->dict_size, kMinDictionary);
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(*options, declared_size);

  LzmaStream lzma;
  const lzma_ret init = lzma_raw_decoder(&lzma.get(), filters);
  std::free(options);
  if (init != LZMA_OK) return fail(corrupt_stream_text("LZMA", lzma_detail(init)));
  return run_lzma(lzma.get(), input, output, buffer, "LZMA");
}

Status decompress_xz(EntryInput& input, EntryOutput& output, std::span<std::byte> buffer) {
  LzmaStream xz;
  const lzma_ret init = lzma_stream_decoder(&xz.get(), kXzMemoryLimit, 0);
  if (init != LZMA_OK) return fail(corrupt_stream_text("XZ", lzma_detail(init)));
  return run_lzma(xz.get(), input, output, buffer, "XZ");
}

}  // namespace corvelle::archive
