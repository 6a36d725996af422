#pragma once
// Reads a multipart/byteranges body as it arrives (RFC 9110 section 14.6,
// framed as RFC 2046 section 5.1 multipart): an optional preamble, then per
// part "--BOUNDARY", header fields (Content-Range among them), an empty line
// and exactly the part's bytes, and finally "--BOUNDARY--" and an epilogue
// that is ignored. Each part's length comes from its Content-Range, so the
// data is never searched for the boundary.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "ranges/content_range.h"

namespace corvelle::ranges {

// Receives bytes of the remote file with the offset of the first one.
using RangeSink = std::function<Status(std::uint64_t offset, std::span<const std::byte> bytes)>;

// The boundary parameter of a "multipart/byteranges" Content-Type (quoted or
// not); nothing for any other type or without a boundary.
std::optional<std::string> byteranges_boundary(std::string_view content_type);

class MultipartByteranges {
 public:
  explicit MultipartByteranges(std::string boundary);

  // Takes the next piece of the body, passing part data on as it completes.
  Status feed(std::span<const std::byte> bytes, const RangeSink& sink);
  // Whether the closing delimiter has been read.
  bool complete() const { return m_state == State::Epilogue; }
  // The Content-Range of every part read so far must state this length.
  std::optional<std::uint64_t> complete_length() const { return m_complete_length; }

 private:
  enum class State { Delimiter, Headers, Data, Epilogue };

  Status take_delimiter();
  Status take_headers();

  std::string m_delimiter;  // "--" + boundary
  State m_state = State::Delimiter;
  std::string m_text;  // bytes outside part data not yet understood
  std::uint64_t m_offset = 0;
  std::uint64_t m_remaining = 0;
  std::optional<std::uint64_t> m_complete_length;
};

}  // namespace corvelle::ranges
