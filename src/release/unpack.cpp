/*
 * Writes a planned archive to a folder with several threads. Folders are made first, on the
 * calling thread, so they exist before a file is opened in them. The threads then draw slots from
 * one shared counter, and each reads through its own ZipArchive. The first failure seen stops the
 * others before their next file, not in the middle of one.
 */
#include "release/internal/unpack.h"
#include "release/release.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

#include "platform/output_file.h"
#include "platform/utf8_path.h"
#include "release/internal/first_failure.h"

namespace corvelle::release {
namespace fs = std::filesystem;

namespace {

// Big files first, so that no thread is left with one large file at the end
// while the other has nothing to do.
std::vector<std::size_t> order_by_size(const std::vector<FileTarget>& files) {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices, not files, so the plan stays untouched; files of equal size keep the plan's
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });
  return order;
}

}  // namespace

Status write_file_target(archive::ZipArchive& archive, const FileTarget& file, const fs::path& destination) {
  // A superseded entry is still read to its end, so a read error in it fails the unpack, but its
  // bytes go nowhere and its path is left alone.
  if (file.superseded) {
    return archive.read_entry(file.entry, [](std::span<const std::byte>) -> Status { return {}; });
  }
  auto output = TRY(
      platform::OutputFile::create(destination / platform::path_from_utf8(file.relative), file.unix_mode));
  if (auto read = archive.read_entry(file.entry,
                                     [&](std::span<const std::byte> chunk) { return output.write(chunk); });
      !read) {
    return read;
  }
  // A failed close counts as a failed file, so its status is passed on.
  return output.close();
}

Status unpack(const fs::path& archive_file, archive::ZipArchive& archive, const UnpackPlan& plan,
              const fs::path& destination, const EntryProgress& progress) {
  TRY(platform::create_folder(destination, std::nullopt));
  for (const auto& folder : plan.folders) {
    TRY(platform::create_folder(destination / platform::path_from_utf8(folder.relative), folder.unix_mode));
  }
  // Entries that are not in the files list count as done from the start: with 10 entries and 7
  // files, progress begins at 3 of 10.
  const std::size_t written_without_data = plan.entry_count - plan.files.size();
  std::atomic<std::size_t> done{written_without_data};
  if (progress) progress(written_without_data, plan.entry_count);

  const std::vector<std::size_t> order = order_by_size(plan.files);
  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  auto work = [&](archive::ZipArchive& reader) {
    while (!failure.failed()) {
      // The atomic increment gives each slot to one thread only; a slot past the end means the
      // work has run out.
      const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed);
      if (slot >= order.size()) return;
      const FileTarget& file = plan.files[order[slot]];
      if (auto written = write_file_target(reader, file, destination); !written) {
        failure.record(file.entry, written.error());
        return;
      }
      const std::size_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
      // Runs on whichever thread finished the file, so calls can overlap and the counts can arrive
      // out of order.
      if (progress) progress(now, plan.entry_count);
    }
  };

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The calling thread works too, hence one less: 8 cores and 3 files give 2 helpers. Without
  // files nothing is subtracted, since 0 - 1 would wrap around.
  const std::size_t helpers = std::min<std::size_t>(cores, plan.files.size()) - (plan.files.empty() ? 0 : 1);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    threads.emplace_back([&] {
      auto reader = archive::ZipArchive::open(archive_file);
      if (!reader) {
        failure.record(0, reader.error());
        return;
      }
      work(**reader);
    });
  }
  work(archive);
  for (auto& thread : threads) thread.join();
  return failure.status();
}

Status unpack_archive(const fs::path& archive_file, const fs::path& destination) {
  auto archive = TRY(archive::ZipArchive::open(archive_file));
  const UnpackPlan plan = TRY(plan_unpack(*archive, {}));
  return unpack(archive_file, *archive, plan, destination, {});
}

}  // namespace corvelle::release
