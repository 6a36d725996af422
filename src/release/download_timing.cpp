/*
 * Builds the retry waits and the stall limit afresh on each call, taking each setting from its
 * environment variable when that parses and from a built-in default otherwise.
 */
#include "release/internal/download_timing.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace corvelle::release {

namespace {

constexpr std::chrono::milliseconds kRetryUnit{1000};
constexpr std::chrono::milliseconds kStallTimeout{30000};
constexpr int kRetries = 5;

std::optional<std::chrono::milliseconds> milliseconds_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view value(text);
  long long parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // Parsing stops at the first character that is no digit, so the end check is what turns down
  // "30s"; empty text and numbers too large for long long come back as errors.
  if (error != std::errc() || end != value.data() + value.size() || parsed <= 0) return std::nullopt;
  return std::chrono::milliseconds(parsed);
}

}  // namespace

DownloadTiming download_timing() {
  const auto unit = milliseconds_from_environment("CORVELLE_DOWNLOAD_RETRY_UNIT_MS").value_or(kRetryUnit);
  DownloadTiming timing{{},
                        milliseconds_from_environment("CORVELLE_DOWNLOAD_STALL_MS").value_or(kStallTimeout)};
  // The shift doubles the wait each round: a unit of 250 ms gives 250, 500, 1000, 2000 and 4000
  // ms.
  for (int retry = 0; retry < kRetries; ++retry) timing.retry_delays.push_back(unit * (1 << retry));
  return timing;
}

}  // namespace corvelle::release
