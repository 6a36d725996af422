// libFuzzer target: an archive on a server that offers ranges, read the way
// the installer reads it before any entry's data: its end records and its
// central directory from the archive's last bytes, more bytes before them
// asked for as the reader says it needs them. The input is
//   FIRST PREFIX_LENGTH(8, little-endian) BYTES
// for an archive of PREFIX_LENGTH zero bytes and then BYTES: a server's
// Content-Range may claim any length, and only the tail is ever fetched.
// FIRST picks how many bytes the first request asks for.
//
// Checked: each further request asks for bytes before those already held
// (never an empty or backward range), and what the tail gives (a directory
// or an error text) is what the same archive read whole gives. A directory
// read from the tail then opens the archive for the entries' data.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/zip_archive.h"
#include "cpu_budget.h"
#include "release/internal/remote_archive_tail.h"

namespace {

using corvelle::archive::ZipDirectory;
using corvelle::archive::ZipTail;

// As the installer, in at most four requests, but with 4 MiB of tail where
// the installer allows 32: the copies of a 32 MiB tail under AddressSanitizer
// pass the fuzzer's 256 MB limit, and the directory records are read the
// same at either size.
constexpr std::uint64_t kMaxTailBytes = 4ull * 1024 * 1024;
constexpr int kMaxFetches = 4;

struct RemoteArchive {
  std::uint64_t prefix = 0;  // zero bytes before `bytes`
  const std::byte* bytes = nullptr;
  std::uint64_t length = 0;

  std::uint64_t size() const { return prefix + length; }
  std::vector<std::byte> range(std::uint64_t from, std::uint64_t until) const {
    std::vector<std::byte> out(until - from);
    if (until > prefix) {
      const std::uint64_t start = std::max(from, prefix);
      std::memcpy(out.data() + (start - from), bytes + (start - prefix), until - start);
    }
    return out;
  }
};

struct GaveUp {};
using Outcome = std::variant<ZipDirectory, std::string, GaveUp>;

Outcome read_like_the_installer(const RemoteArchive& remote, std::uint64_t first_bytes) {
  const std::uint64_t size = remote.size();
  const std::uint64_t first = size - std::min(size, first_bytes);
  ZipTail tail{size, first, remote.range(first, size)};
  for (int fetch = 1;; ++fetch) {
    auto reading = corvelle::archive::read_directory_from_tail(tail);
    if (!reading) return reading.error();
    if (reading->directory) return std::move(*reading->directory);
    const std::uint64_t from = reading->needed_from;
    if (from >= tail.offset) __builtin_trap();  // "bytes=FROM-(OFFSET-1)" would ask for nothing
    if (fetch == kMaxFetches || size - from > kMaxTailBytes) return GaveUp{};
    auto more = remote.range(from, tail.offset);
    more.insert(more.end(), tail.bytes.begin(), tail.bytes.end());
    tail.bytes = std::move(more);
    tail.offset = from;
  }
}

bool same_directory(const ZipDirectory& a, const corvelle::archive::ZipArchive& b) {
  if (a.entries.size() != b.entry_count()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.record(i);
    if (x.info.name != y.info.name || x.local_header_offset != y.local_header_offset ||
        x.data_limit != y.data_limit || x.info.compressed_size != y.info.compressed_size ||
        x.info.uncompressed_size != y.info.uncompressed_size)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  constexpr std::size_t kHeader = 9;
  if (size < kHeader) return 0;
  static constexpr std::uint64_t kFirstBytes[] = {corvelle::release::kEntriesOnlyTailBytes,
                                                  corvelle::release::kWholeArchiveTailBytes, 22, 64};
  const std::uint64_t first_bytes = kFirstBytes[data[0] % 4];
  RemoteArchive remote;
  std::memcpy(&remote.prefix, data + 1, 8);
  remote.bytes = reinterpret_cast<const std::byte*>(data + kHeader);
  remote.length = size - kHeader;
  if (remote.prefix > UINT64_MAX - remote.length) return 0;

  Outcome outcome = read_like_the_installer(remote, first_bytes);
  if (std::holds_alternative<GaveUp>(outcome)) return 0;

  // The same archive as a file: the prefix is a hole, never written.
  const int fd = memfd_create("fuzz-zip-tail", MFD_CLOEXEC);
  if (fd < 0) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const bool made =
      remote.size() <= static_cast<std::uint64_t>(INT64_MAX) &&
      ftruncate(fd, static_cast<off_t>(remote.size())) == 0 &&
      (remote.length == 0 || pwrite(fd, remote.bytes, remote.length, static_cast<off_t>(remote.prefix)) ==
                                 static_cast<ssize_t>(remote.length));
  if (made) {
    auto whole = corvelle::archive::ZipArchive::open(path);
    if (const auto* error = std::get_if<std::string>(&outcome)) {
      if (whole || whole.error() != *error) __builtin_trap();
    } else {
      const auto& directory = std::get<ZipDirectory>(outcome);
      if (!whole || !same_directory(directory, **whole)) __builtin_trap();
      auto shared = std::make_shared<const ZipDirectory>(directory);
      if (auto archive = corvelle::archive::ZipArchive::open_with_directory(path, shared)) {
        for (std::size_t i = 0; i < (*archive)->entry_count(); ++i) {
          (void)corvelle::archive::check_entry_readable((*archive)->entry(i));
          (void)(*archive)->check_entry(i);
        }
      }
    }
  }
  close(fd);
  return 0;
}
