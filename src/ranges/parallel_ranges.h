#pragma once
// Fetches chosen byte ranges of one remote file by single-range requests
// spread over several keep-alive connections at once. For the servers that
// answer one range per request (object stores among them), and for many
// ranges from a server that lets each connection go only so fast: one
// connection's round trips and rate then no longer bound the whole fetch.
#include <chrono>
#include <cstddef>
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

// Ranges longer than this go as several requests, so that one large range
// spreads over the connections too.
inline constexpr std::uint64_t kParallelPieceBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kParallelConnections = 4;

struct RemoteFile {
  std::string url;
  std::uint64_t size = 0;
  // Sent in If-Range when not empty. Without one, nothing but the length
  // that every answer states tells the file from another: the caller checks
  // what it fetched by other means (the entries' CRC-32, the end again).
  std::string validator;
  std::optional<std::chrono::milliseconds> stall_timeout;
  // Asked by every connection about once a second and between requests, so
  // safe from any thread; an error stops them all and is the answer.
  std::function<Status()> keep_going;
  // How a failed request reads to the page; the caller's wording.
  std::function<std::string(const platform::HttpError&)> describe_failure;
};

enum class ParallelOutcome {
  Fetched,      // every byte asked for arrived
  NotServed,    // a range was answered by anything but exactly that range
  FileChanged,  // the server named another file than the validator
};

struct ParallelFetch {
  ParallelOutcome outcome = ParallelOutcome::Fetched;
  std::size_t requests = 0;
  std::uint64_t body_bytes = 0;
};

// Every byte of `ranges` (each within the file), each piece asked for on its
// own, over at most `connections` connections side by side. `sink` is called
// by one connection at a time. A request that fails to send or breaks off
// fails the whole fetch with describe_failure's text.
Result<ParallelFetch> fetch_ranges_in_parallel(const RemoteFile& file, const std::vector<ByteRange>& ranges,
                                               std::size_t connections, const RangeSink& sink);

// The strong entity tag of an answer, else its Last-Modified: what If-Range
// may carry. Empty when it gives neither.
std::string validator_of(const platform::HttpResponseHead& head);

// Whether an answer names another file than `validator` (a server that does
// not honour If-Range still sends its file's ETag or Last-Modified).
bool names_another_file(const platform::HttpResponseHead& head, const std::string& validator);

}  // namespace corvelle::ranges
