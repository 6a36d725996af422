#pragma once
// Fetches chosen byte ranges of one remote file over HTTP, several ranges per
// request when the server answers them. The first request (the file's end)
// learns the file's length and its validator (a strong ETag, else
// Last-Modified); every later request carries that validator in If-Range, so
// a file that changed on the server answers whole instead of mixing two
// versions. Single-range 206 answers and multipart/byteranges answers are
// both read, each part checked against the ranges asked for.
//
// Servers differ in what they do with several ranges: most answer them in
// parts, some serve only the first N and drop the rest, some refuse past a
// count (400, 416, 501, the whole file with 200, or no answer), and object
// stores answer with the whole file or the first range only. An answer that
// will not serve is stopped at its head, never read; fewer ranges are asked
// next (half as many), down to one range per request, which then go over
// several keep-alive connections side by side. What the host did is
// remembered for the rest of the process (host_manners.h).
//
// Whatever shows that ranges will not serve at all (single ranges refused
// too, a server without a validator unless allowed, a changed validator or
// length) is not an error: the answer is FallBackToFull, and the caller
// downloads the whole file instead.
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
#include "ranges/parallel_ranges.h"

namespace corvelle::ranges {

enum class RangeOutcome { Fetched, FallBackToFull };

enum class Validation {
  // No validator, no ranges: the server could change the file between two
  // answers unseen.
  Required,
  // The caller checks what it fetched itself (each entry's CRC-32 against a
  // directory read in the same run, the file's end read again and compared);
  // every answer must still state the same length.
  CallerChecks,
};

struct RangeFetchSettings {
  // Asked for at most in one request, until the host shows it takes fewer.
  std::size_t max_ranges_per_request = 64;
  std::uint64_t merge_gap = kMergeGap;
  // Side by side for ranges asked one per request.
  std::size_t connections = kParallelConnections;
  Validation validation = Validation::Required;
  std::optional<std::chrono::milliseconds> stall_timeout;
  // How a failed request reads to the page; the caller's wording.
  std::function<std::string(const platform::HttpError&)> describe_failure;
  // Asked about once a second and between requests, from any thread; an
  // error stops the fetch.
  std::function<Status()> keep_going;
};

class RangeFetch {
 public:
  explicit RangeFetch(std::string url, RangeFetchSettings settings = {});

  // The last `length` bytes (all of a shorter file). Comes first, unless
  // the file is already known (assume_file).
  Result<RangeOutcome> fetch_tail(std::uint64_t length, const RangeSink& sink);
  // The file's length and validator (empty when the server gives none),
  // learnt by an earlier request (the installer's fetch of the archive's end).
  void assume_file(std::string validator, std::uint64_t size) {
    m_validator = std::move(validator);
    m_size = size;
  }
  // Every byte of `ranges` (merged first), in any order and possibly more
  // around them. Needs the file known first (fetch_tail or assume_file).
  // `sink` is called by one connection at a time.
  Result<RangeOutcome> fetch(std::vector<ByteRange> ranges, const RangeSink& sink);

  // Known after fetch_tail.
  std::optional<std::uint64_t> file_size() const { return m_size; }
  const std::string& validator() const { return m_validator; }
  std::size_t requests_made() const { return m_requests; }
  std::uint64_t body_bytes_received() const { return m_received; }

 private:
  // What one request for several ranges brought.
  enum class Answer {
    Served,       // parts (or one range) inside what was asked; any part may be missing
    Refused,      // anything else: stopped at its head or at the first wrong part
    FirstOnly,    // a single range, within the first asked: the host serves one per request
    FileChanged,  // another file than the validator
  };
  struct SeveralAnswer {
    Answer answer = Answer::Refused;
    bool complete = false;  // the whole multipart body arrived
  };

  Result<SeveralAnswer> request_several(std::span<const ByteRange> asked, const RangeSink& sink,
                                        std::vector<ByteRange>& delivered);
  Result<RangeOutcome> fetch_one_per_request(const std::vector<ByteRange>& ranges, const RangeSink& sink,
                                             std::vector<ByteRange>& delivered);
  bool validated() const { return !m_validator.empty() || m_settings.validation == Validation::CallerChecks; }

  std::string m_url;
  RangeFetchSettings m_settings;
  platform::HttpSession m_session;
  std::optional<std::uint64_t> m_size;
  std::string m_validator;
  std::size_t m_requests = 0;
  std::uint64_t m_received = 0;
};

}  // namespace corvelle::ranges
