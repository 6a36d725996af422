#pragma once
// Reads a multipart/byteranges body as it arrives (RFC 9110 section 14.6,
// framed as RFC 2046 section 5.1 multipart): a preamble of any length (none
// at all when the body starts with the first boundary line), then per part a
// delimiter line "--BOUNDARY" (at the body's start or after a line end, with
// any transport padding before its own line end), header fields in any order
// and letter case (Content-Range among them), an empty line and exactly the
// part's bytes; finally "--BOUNDARY--" and an epilogue that is ignored. Each
// part's length comes from its Content-Range, so the data is never searched
// for the boundary; right after it the next delimiter must follow.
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

// Told each part's Content-Range before its data; an error refuses the body.
using PartCheck = std::function<Status(const ContentRange&)>;

class MultipartByteranges {
 public:
  explicit MultipartByteranges(std::string boundary, PartCheck check = {});

  // Takes the next piece of the body, passing part data on as it completes.
  Status feed(std::span<const std::byte> bytes, const RangeSink& sink);
  // Whether the closing delimiter has been read.
  bool complete() const { return m_state == State::Epilogue; }
  // The Content-Range of every part read so far must state this length.
  std::optional<std::uint64_t> complete_length() const { return m_complete_length; }

 private:
  enum class State { Preamble, Delimiter, Headers, Data, Epilogue };

  Status take_preamble();
  Status take_delimiter();
  Status take_headers();

  std::string m_delimiter;  // "--" + boundary
  PartCheck m_check;
  State m_state = State::Preamble;
  bool m_preamble_dropped = false;  // some preamble was read and let go
  bool m_parts_started = false;
  std::string m_text;  // bytes outside part data not yet understood
  std::uint64_t m_offset = 0;
  std::uint64_t m_remaining = 0;
  std::optional<std::uint64_t> m_complete_length;
};

}  // namespace corvelle::ranges
