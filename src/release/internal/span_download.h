#pragma once
// A large archive whose server honours ranges comes over several connections
// at once: a path that holds each connection to a few MB/s (a busy CDN node,
// a long or lossy route) then gives the player several times that. The
// archive's missing bytes are cut into pieces, handed out in the file's
// order, so the bytes from its start, which the unpacking follows, grow
// steadily. It starts with four connections; half a second in it tries
// eight, and keeps them if the whole goes faster for it (a path that holds
// each connection down), or goes back to four (a path that four already
// fill: a fast network, or this machine).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"
#include "release/internal/arrived_spans.h"
#include "release/internal/download_timing.h"
#include "release/release.h"

namespace corvelle::release {

// Archives from this size on; below it a second connection saves less than
// it costs to open.
inline constexpr std::uint64_t kSeveralConnectionsFrom = 32ull * 1024 * 1024;
inline constexpr std::size_t kFirstConnections = 4;
inline constexpr std::size_t kMostConnections = 8;

struct SpanSource {
  std::string url;
  // Sent as If-Range with every request, so that a changed file answers
  // whole (then StartOver) instead of mixing two versions; empty: none.
  std::string validator;
  std::uint64_t archive_size = 0;  // what every Content-Range must name
  std::uint64_t end = 0;           // the bytes wanted are [0, end)
};

enum class SpansOutcome { Complete, StartOver };

struct SpanHooks {
  // Under the download's lock, whenever bytes have landed: all that is in.
  std::function<void(const ArrivedSpans&)> arrived;
  // On the calling thread, several times a second and once at the end (a
  // copy, taken under the lock): for a hash that follows the file's start
  // and the record that lets a later attempt resume.
  std::function<Status(const ArrivedSpans&)> checkpoint;
};

// Fills the holes of `file` before `source.end`, as `spans` tells them, over
// kept-alive connections, keeping `spans` up to date. Complete once no hole
// is left. StartOver when the server will not go on with this file (it
// answers whole, with another range than asked, or refuses every
// connection): the caller then fetches it whole. An error for a pause, a
// file that cannot be written, or connections that failed, dropped or
// stalled through every retry (the HTTP client's text of the last).
Result<SpansOutcome> download_spans(const SpanSource& source, const std::filesystem::path& file,
                                    ArrivedSpans& spans, const DownloadTiming& timing,
                                    const PauseSignal& pause, const SpanHooks& hooks);

}  // namespace corvelle::release
