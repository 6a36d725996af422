// libFuzzer target: any bytes, opened as an archive, every entry checked and
// read into a writer that keeps nothing. The reader must answer with a text,
// never crash, hang or allocate without bound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/zip_archive.h"
#include "cpu_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  const int fd = memfd_create("fuzz-zip", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto archive = corvelle::archive::ZipArchive::open(path);
  close(fd);
  if (!archive) return 0;
  for (std::size_t i = 0; i < (*archive)->entry_count(); ++i) {
    const auto& info = (*archive)->entry(i);
    (void)info.unix_permissions();
    if (!(*archive)->check_entry(i)) continue;
    std::uint64_t total = 0;
    auto status =
        (*archive)->read_entry(i, [&total, &info](std::span<const std::byte> chunk) -> corvelle::Status {
          total += chunk.size();
          if (total > info.uncompressed_size) __builtin_trap();  // the reader let more through than declared
          return {};
        });
    (void)status;
  }
  return 0;
}
