// Decompresses every entry of an archive and throws the data away, on one or
// more threads (each with its own ZipArchive, entries dealt round-robin), and
// prints the wall time and throughput. Peers for the same work: `unzip -tq`
// (Info-ZIP, one thread) and `bsdtar -xOf ARCHIVE >/dev/null`.
//   bench_zip_read ARCHIVE [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_archive.h"

using corvelle::archive::ZipArchive;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE [THREADS]\n", argv[0]);
    return 2;
  }
  const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::uint64_t> bytes(threads, 0);
  std::vector<std::string> errors(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      auto archive = ZipArchive::open(argv[1]);
      if (!archive) return void(errors[t] = archive.error());
      for (std::size_t i = t; i < (*archive)->entry_count(); i += threads) {
        auto status = (*archive)->read_entry(i, [&](std::span<const std::byte> chunk) -> corvelle::Status {
          bytes[t] += chunk.size();
          return {};
        });
        if (!status) return void(errors[t] = (*archive)->entry(i).name + ": " + status.error());
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::uint64_t total = 0;
  for (int t = 0; t < threads; ++t) {
    if (!errors[t].empty()) {
      std::fprintf(stderr, "error: %s\n", errors[t].c_str());
      return 1;
    }
    total += bytes[t];
  }
  std::printf("%d thread(s): %.1f MB in %.3f s, %.0f MB/s\n", threads, total / 1e6, seconds,
              total / 1e6 / seconds);
  return 0;
}
