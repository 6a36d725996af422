#include "release/internal/arriving_unpack.h"

#include <algorithm>
#include <numeric>

#include "platform/output_file.h"
#include "platform/utf8_path.h"

namespace corvelle::release {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAbandoned = "The archive's download stopped before this entry was in";

}  // namespace

ArrivingUnpack::ArrivingUnpack(fs::path archive_file, std::shared_ptr<const archive::ZipDirectory> directory,
                               const UnpackPlan& plan, fs::path destination, UnpackedProgress progress)
    : m_archive_file(std::move(archive_file)),
      m_directory(std::move(directory)),
      m_plan(plan),
      m_destination(std::move(destination)),
      m_progress(std::move(progress)),
      m_order(plan.files.size()),
      m_taken(plan.files.size(), false) {
  std::iota(m_order.begin(), m_order.end(), std::size_t{0});
  std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
    return m_directory->entries[m_plan.files[a].entry].local_header_offset <
           m_directory->entries[m_plan.files[b].entry].local_header_offset;
  });
}

ArrivingUnpack::~ArrivingUnpack() {
  abandon();
  join();
}

Status ArrivingUnpack::start() {
  TRY(platform::create_folder(m_destination, std::nullopt));
  for (const auto& folder : m_plan.folders)
    TRY(platform::create_folder(m_destination / platform::path_from_utf8(folder.relative), folder.unix_mode));
  m_entries_done = m_plan.entry_count - m_plan.files.size();
  if (m_progress) m_progress(m_entries_done, m_plan.entry_count, 0, m_plan.bytes_to_write);
  // Threads that mostly wait for the network: at least two, so that one slow
  // entry never holds up the ones behind it.
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t count = std::min<std::size_t>(threads, m_plan.files.size());
  for (std::size_t i = 0; i < count; ++i) m_threads.emplace_back([this] { work(); });
  return {};
}

void ArrivingUnpack::in_place(std::uint64_t bytes) {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    wake = !m_file_exists;
    m_file_exists = true;
    m_in_place = std::max(m_in_place, bytes);
    // The download comes in many small pieces; threads wake only when the
    // bytes one of them waits for are all there.
    for (const std::uint64_t end : m_awaited) wake = wake || end <= m_in_place;
  }
  if (wake) m_arrived.notify_all();
}

void ArrivingUnpack::abandon() {
  {
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
  }
  m_arrived.notify_all();
}

Status ArrivingUnpack::finish() {
  join();
  return m_failure.status();
}

void ArrivingUnpack::join() {
  for (auto& thread : m_threads) thread.join();
  m_threads.clear();
}

Status ArrivingUnpack::wait_for(std::uint64_t end) {
  std::unique_lock lock(m_mutex);
  if (m_in_place < end) {
    m_awaited.push_back(end);
    m_arrived.wait(lock, [&] { return m_in_place >= end || m_abandoned || m_failure.failed(); });
    m_awaited.erase(std::find(m_awaited.begin(), m_awaited.end(), end));
  }
  if (m_in_place >= end) return {};
  return fail(kAbandoned);
}

void ArrivingUnpack::record_failure(std::size_t entry, std::string text) {
  {
    // Under the lock, so that a thread about to wait sees it or is woken.
    std::lock_guard lock(m_mutex);
    m_failure.record(entry, std::move(text));
  }
  m_arrived.notify_all();
}

std::optional<std::size_t> ArrivingUnpack::take_next() {
  std::lock_guard lock(m_mutex);
  // When the download is ahead, the largest entry already in goes first, as
  // in an unpacking after the download, so that no thread is left alone
  // with a large file at the end; otherwise the next in the file's order,
  // which its thread follows as it arrives. A heap keeps this cheap for
  // games of tens of thousands of files.
  const auto smaller = [&](std::size_t a, std::size_t b) {
    const std::uint64_t size_a = m_plan.files[m_order[a]].size;
    const std::uint64_t size_b = m_plan.files[m_order[b]].size;
    return size_a != size_b ? size_a < size_b : a > b;
  };
  while (m_gathered < m_order.size() &&
         m_directory->entries[m_plan.files[m_order[m_gathered]].entry].data_limit <= m_in_place) {
    if (!m_taken[m_gathered]) {
      m_arrived_heap.push_back(m_gathered);
      std::push_heap(m_arrived_heap.begin(), m_arrived_heap.end(), smaller);
    }
    ++m_gathered;
  }
  while (!m_arrived_heap.empty()) {
    std::pop_heap(m_arrived_heap.begin(), m_arrived_heap.end(), smaller);
    const std::size_t k = m_arrived_heap.back();
    m_arrived_heap.pop_back();
    if (m_taken[k]) continue;
    m_taken[k] = true;
    return m_order[k];
  }
  while (m_first_untaken < m_order.size() && m_taken[m_first_untaken]) ++m_first_untaken;
  if (m_first_untaken == m_order.size()) return std::nullopt;
  m_taken[m_first_untaken] = true;
  return m_order[m_first_untaken];
}

void ArrivingUnpack::work() {
  // The download creates the file only once it starts.
  {
    std::unique_lock lock(m_mutex);
    m_arrived.wait(lock, [&] { return m_file_exists || m_abandoned; });
    if (!m_file_exists) return;
  }
  auto reader = archive::ZipArchive::open_with_directory(m_archive_file, m_directory,
                                                         [this](std::uint64_t end) { return wait_for(end); });
  if (!reader) {
    record_failure(0, reader.error());
    return;
  }
  while (!m_failure.failed()) {
    const auto next = take_next();
    if (!next) return;
    const FileTarget& file = m_plan.files[*next];
    if (auto written = write_file_target(**reader, file, m_destination); !written) {
      record_failure(file.entry, written.error());
      return;
    }
    const std::size_t done = m_entries_done.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::uint64_t bytes =
        m_bytes_done.fetch_add(file.superseded ? 0 : file.size, std::memory_order_relaxed) +
        (file.superseded ? 0 : file.size);
    if (m_progress) m_progress(done, m_plan.entry_count, bytes, m_plan.bytes_to_write);
  }
}

}  // namespace corvelle::release
