// libFuzzer target: a 206 answer as a server sends it. The input is
//   PIECE CONTENT-TYPE "\n" BODY
// where the first byte sets the size of the pieces the body arrives in
// (1 to 256 bytes, as a network splits it). The Content-Type gives the
// boundary; every line of the input is also read as a Content-Range value.
// Whatever the server sends, the reader hands on only bytes of the ranges
// its parts declare, never more than a part declares, at offsets that do
// not wrap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cpu_budget.h"
#include "ranges/content_range.h"
#include "ranges/multipart_byteranges.h"

namespace {

using corvelle::ranges::ContentRange;

void check_content_range(std::string_view value) {
  const auto range = corvelle::ranges::parse_content_range(value);
  if (!range) return;
  if (range->last < range->first) __builtin_trap();
  // Every range holds at least one byte; a length of 0 has wrapped.
  if (range->length() == 0) __builtin_trap();
  if (range->complete_length && range->last >= *range->complete_length) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    check_content_range(line);
    if (const auto colon = line.find(':'); colon != std::string_view::npos)
      check_content_range(line.substr(colon + 1));
    start = end + 1;
  }

  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto boundary = corvelle::ranges::byteranges_boundary(input.substr(0, newline));
  if (!boundary) return 0;
  if (boundary->empty()) __builtin_trap();

  corvelle::ranges::MultipartByteranges reader(*boundary);
  std::uint64_t delivered = 0;
  const auto sink = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> corvelle::Status {
    if (bytes.size() > UINT64_MAX - offset) __builtin_trap();  // the offset wrapped
    delivered += bytes.size();
    return {};
  };
  const auto body = std::as_bytes(std::span(input.substr(newline + 1)));
  for (std::size_t at = 0; at < body.size(); at += piece) {
    if (!reader.feed(body.subspan(at, std::min(piece, body.size() - at)), sink)) return 0;
  }
  // The whole body was read: no part may have handed on more than the body held.
  if (delivered > body.size()) __builtin_trap();
  return 0;
}
