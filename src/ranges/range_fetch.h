#pragma once
// Fetches chosen byte ranges of one remote file over HTTP, several ranges per
// request. The first request (the file's end) learns the file's length and
// its validator (a strong ETag, else Last-Modified); every later request
// carries that validator in If-Range, so a file that changed on the server
// answers whole instead of mixing two versions. Single-range 206 answers and
// multipart/byteranges answers are both read.
//
// Whatever shows that ranges will not serve (a 200 to a range request, a
// server without a validator, a changed validator or length, a range not
// delivered, any status other than 206) is not an error: the answer is
// FallBackToFull, and the caller downloads the whole file instead.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/http.h"
#include "ranges/byte_ranges.h"
#include "ranges/multipart_byteranges.h"

namespace corvelle::ranges {

enum class RangeOutcome { Fetched, FallBackToFull };

struct RangeFetchSettings {
  // Many servers cap how many ranges one request may ask (Apache: 200).
  std::size_t max_ranges_per_request = 64;
  std::uint64_t merge_gap = kMergeGap;
  std::optional<std::chrono::milliseconds> stall_timeout;
  // How a failed request reads to the page; the caller's wording.
  std::function<std::string(const platform::HttpError&)> describe_failure;
  // Asked about once a second and between requests; an error stops the fetch.
  std::function<Status()> keep_going;
};

class RangeFetch {
 public:
  explicit RangeFetch(std::string url, RangeFetchSettings settings = {});

  // The last `length` bytes (all of a shorter file). Comes first, unless
  // the file is already known (assume_file).
  Result<RangeOutcome> fetch_tail(std::uint64_t length, const RangeSink& sink);
  // The file's length and validator, learnt by an earlier request (the
  // installer's fetch of the archive's end).
  void assume_file(std::string validator, std::uint64_t size) {
    m_validator = std::move(validator);
    m_size = size;
  }
  // Every byte of `ranges` (merged first), in any order and possibly more
  // around them. Needs the file known first (fetch_tail or assume_file).
  Result<RangeOutcome> fetch(std::vector<ByteRange> ranges, const RangeSink& sink);

  // Known after fetch_tail.
  std::optional<std::uint64_t> file_size() const { return m_size; }
  const std::string& validator() const { return m_validator; }
  std::size_t requests_made() const { return m_requests; }
  std::uint64_t body_bytes_received() const { return m_received; }

 private:
  enum class Answer { Usable, FallBack };
  Result<Answer> request(const std::string& range_value, const RangeSink& sink,
                         std::vector<ByteRange>& delivered);

  std::string m_url;
  RangeFetchSettings m_settings;
  std::optional<std::uint64_t> m_size;
  std::string m_validator;
  std::size_t m_requests = 0;
  std::uint64_t m_received = 0;
};

}  // namespace corvelle::ranges
