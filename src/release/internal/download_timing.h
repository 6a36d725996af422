#pragma once
// How patient a download is: the waits before each new attempt after a
// drop (1, 2, 4, 8 and 16 s) and how long a silent connection is given (30 s).
// Tests shorten both through the environment, read here and nowhere else:
//   CORVELLE_DOWNLOAD_RETRY_UNIT_MS  the first wait in milliseconds; each next one doubles
//   CORVELLE_DOWNLOAD_STALL_MS       the silence after which a connection counts as dropped
// Values that are not whole positive numbers are ignored.
#include <chrono>
#include <vector>

namespace corvelle::release {

struct DownloadTiming {
  std::vector<std::chrono::milliseconds> retry_delays;
  std::chrono::milliseconds stall_timeout;
};

DownloadTiming download_timing();

}  // namespace corvelle::release
