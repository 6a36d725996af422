#pragma once
// The second pass while the archive is still being downloaded: each thread
// takes the next file entry in the archive's own order and decompresses it
// as its bytes come in, so that the last entry is written soon after the
// archive's last byte arrives. The table of contents comes from the
// archive's end, fetched first (remote_archive_tail.h).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/zip_archive.h"
#include "release/internal/first_failure.h"
#include "release/internal/unpack.h"

namespace corvelle::release {

// (entries done, entries total, bytes written, bytes to write); from any thread.
using UnpackedProgress = std::function<void(std::size_t, std::size_t, std::uint64_t, std::uint64_t)>;

class ArrivingUnpack {
 public:
  ArrivingUnpack(std::filesystem::path archive_file, std::shared_ptr<const archive::ZipDirectory> directory,
                 const UnpackPlan& plan, std::filesystem::path destination, UnpackedProgress progress);
  // Abandons what is left and waits for the threads.
  ~ArrivingUnpack();
  ArrivingUnpack(const ArrivingUnpack&) = delete;
  ArrivingUnpack& operator=(const ArrivingUnpack&) = delete;

  // Creates the folders, then starts the threads, which wait for bytes.
  Status start();
  // The archive file exists and its first `bytes` bytes are in place (the
  // downloading thread). Until the first call the file may not exist.
  void in_place(std::uint64_t bytes);
  // The bytes still awaited will never come: the download stopped, or the
  // file is another archive now. Threads stop at their next wait.
  void abandon();
  // Once the whole archive is in place: waits for every entry and gives the
  // first failure in central-directory order.
  Status finish();

 private:
  Status wait_for(std::uint64_t end);
  void work();
  // Index into m_plan.files of the entry a free thread takes next.
  std::optional<std::size_t> take_next();
  void record_failure(std::size_t entry, std::string text);
  void join();

  std::filesystem::path m_archive_file;
  std::shared_ptr<const archive::ZipDirectory> m_directory;
  const UnpackPlan& m_plan;
  std::filesystem::path m_destination;
  UnpackedProgress m_progress;
  std::vector<std::size_t> m_order;  // indexes into m_plan.files, by position in the file

  std::mutex m_mutex;
  std::condition_variable m_arrived;
  bool m_file_exists = false;
  std::uint64_t m_in_place = 0;
  std::vector<std::uint64_t> m_awaited;  // what each waiting thread needs in place
  bool m_abandoned = false;

  std::vector<bool> m_taken;  // by position in m_order
  std::size_t m_first_untaken = 0;
  // Entries wholly in place and not yet taken, largest first (by position in
  // m_order, the earlier of equal sizes first), and how far into m_order
  // they have been gathered.
  std::vector<std::size_t> m_arrived_heap;
  std::size_t m_gathered = 0;
  std::atomic<std::size_t> m_entries_done{0};
  std::atomic<std::uint64_t> m_bytes_done{0};
  FirstFailure m_failure;
  std::vector<std::thread> m_threads;
};

}  // namespace corvelle::release
