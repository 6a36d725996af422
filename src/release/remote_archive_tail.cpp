#include "release/internal/remote_archive_tail.h"

#include <algorithm>
#include <vector>

#include "platform/http.h"
#include "ranges/content_range.h"
#include "release/internal/download.h"
#include "release/internal/download_record.h"

namespace corvelle::release {

namespace {

// A directory larger than this would hold hundreds of thousands of entries;
// the installer's memory budget is for the whole install.
constexpr std::uint64_t kMaxTailBytes = 32ull * 1024 * 1024;
// The first read, then the directory before it, then a ZIP64 end record
// that lies before that (an extensible data sector), then a prefix check.
constexpr int kMaxFetches = 4;

// The bytes of one range answer; `first`..`last` known before the body.
struct RangeAnswer {
  std::uint64_t first = 0;
  std::uint64_t total = 0;
  std::string validator;
  std::vector<std::byte> bytes;
};

// One GET of `range` (the Range header's value); `check_range` refuses an
// answer for other bytes than those asked for.
Result<RangeAnswer> fetch_range(const TailRequest& request, const std::string& range,
                                const std::optional<std::string>& if_range,
                                const std::function<Status(const ranges::ContentRange&)>& check_range) {
  platform::HttpRequest http{
      request.url, {{"accept", "*/*"}, {"range", range}}, platform::kMaxRedirects, request.stall_timeout};
  // A server without validator leaves only the length (checked with each
  // range) to tell its archive from another; the caller checks the rest.
  const bool validated = if_range && !if_range->empty();
  if (validated) http.headers.emplace_back("if-range", *if_range);
  RangeAnswer answer;
  std::uint64_t expected_size = 0;
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    if (head.status != platform::kHttpPartialContent) return fail(validated ? kArchiveChanged : kNoRanges);
    const auto header = head.header("Content-Range");
    const auto content_range = header ? ranges::parse_content_range(*header) : std::nullopt;
    if (!content_range || !content_range->complete_length) return fail(kWrongRange);
    TRY(check_range(*content_range));
    answer.first = content_range->first;
    answer.total = *content_range->complete_length;
    answer.validator = record_of_response(request.url, head).validator;
    if (validated && answer.validator != *if_range) return fail(kArchiveChanged);
    expected_size = content_range->last - content_range->first + 1;
    answer.bytes.reserve(static_cast<std::size_t>(expected_size));
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    if (chunk.size() > expected_size - answer.bytes.size()) return fail(kWrongRange);
    answer.bytes.insert(answer.bytes.end(), chunk.begin(), chunk.end());
    if (request.keep_going) return request.keep_going();
    return {};
  };
  callbacks.keep_going = request.keep_going;
  auto response = platform::http_get(http, callbacks);
  if (!response) return fail(http_error_text(response.error()));
  if (answer.bytes.size() != expected_size) return fail(kBodyError);
  return answer;
}

}  // namespace

Result<RemoteArchiveTail> fetch_remote_archive_tail(const TailRequest& request) {
  const std::uint64_t first_bytes = request.first_bytes;
  auto first =
      TRY(fetch_range(request, "bytes=-" + std::to_string(first_bytes), std::nullopt,
                      [first_bytes](const ranges::ContentRange& range) -> Status {
                        const std::uint64_t total = *range.complete_length;
                        if (range.last + 1 != total || range.first != total - std::min(total, first_bytes))
                          return fail(kWrongRange);
                        return {};
                      }));
  RemoteArchiveTail remote;
  remote.validator = std::move(first.validator);
  remote.tail = {first.total, first.first, std::move(first.bytes)};

  for (int fetch = 1;; ++fetch) {
    auto reading = TRY(archive::read_directory_from_tail(remote.tail));
    if (reading.directory) {
      remote.directory = std::make_shared<const archive::ZipDirectory>(std::move(*reading.directory));
      return remote;
    }
    const std::uint64_t from = reading.needed_from;
    const std::uint64_t until = remote.tail.offset;  // exclusive
    if (fetch == kMaxFetches || remote.tail.archive_size - from > kMaxTailBytes)
      return fail(kDirectoryTooLarge);
    auto more = TRY(fetch_range(request, "bytes=" + std::to_string(from) + "-" + std::to_string(until - 1),
                                remote.validator, [&](const ranges::ContentRange& range) -> Status {
                                  if (range.first != from || range.last + 1 != until ||
                                      *range.complete_length != remote.tail.archive_size)
                                    return fail(kWrongRange);
                                  return {};
                                }));
    more.bytes.insert(more.bytes.end(), remote.tail.bytes.begin(), remote.tail.bytes.end());
    remote.tail.bytes = std::move(more.bytes);
    remote.tail.offset = from;
  }
}

Result<bool> remote_tail_unchanged(const TailRequest& request, const RemoteArchiveTail& remote) {
  const archive::ZipTail& tail = remote.tail;
  if (tail.bytes.empty()) return true;
  const std::uint64_t last = tail.offset + tail.bytes.size() - 1;
  auto again = fetch_range(
      request, "bytes=" + std::to_string(tail.offset) + "-" + std::to_string(last), std::nullopt,
      [&](const ranges::ContentRange& range) -> Status {
        if (range.first != tail.offset || range.last != last || *range.complete_length != tail.archive_size)
          return fail(kWrongRange);
        return {};
      });
  if (!again) {
    // A pause ends the install; anything else is a difference.
    if (request.keep_going) TRY(request.keep_going());
    return false;
  }
  return again->bytes == tail.bytes;
}

}  // namespace corvelle::release
