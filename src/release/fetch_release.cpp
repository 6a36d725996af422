#include "release/release.h"

#include <atomic>
#include <memory>
#include <optional>
#include <system_error>

#include "archive/zip_archive.h"
#include "common/saturating.h"
#include "platform/remove_tree.h"
#include "release/internal/arriving_unpack.h"
#include "release/internal/delta_update.h"
#include "release/internal/download.h"
#include "release/internal/download_record.h"
#include "release/internal/download_timing.h"
#include "release/internal/free_space.h"
#include "release/internal/release_index.h"
#include "release/internal/remote_archive_tail.h"
#include "release/internal/sha256.h"

namespace corvelle::release {

namespace {
namespace fs = std::filesystem;

EntryProgress entry_progress(ProgressReporter& progress, Phase phase, std::uint64_t archive_size) {
  return [&progress, phase, archive_size](std::size_t done, std::size_t total) {
    progress.report(phase, {archive_size, archive_size, done, total},
                    done == total ? Urgency::Always : Urgency::Throttled);
  };
}

class Fetch {
 public:
  Fetch(const Manifest& manifest, const fs::path& game_folder, const WorkFolder& work,
        ProgressReporter& progress, const PauseSignal& pause, const DownloadFateSetter& set_download_fate)
      : m_manifest(manifest),
        m_game_folder(game_folder),
        m_games_root(game_folder.parent_path()),
        m_work(work),
        m_progress(progress),
        m_pause(pause),
        m_set_download_fate(set_download_fate),
        m_checksum(manifest.sha256 ? Checksum::Compute : Checksum::Skip) {}

  Result<PlannedRelease> run() {
    if (download_already_whole()) return unpack_after_download();
    const std::optional<library::FileIndex> base = delta_base(m_manifest);
    auto tail = fetch_remote_archive_tail({*m_manifest.zip, download_timing().stall_timeout,
                                           [this] { return m_pause.check(); },
                                           base ? kEntriesOnlyTailBytes : kWholeArchiveTailBytes});
    if (!tail) TRY(m_pause.check());
    if (tail && base) {
      if (auto delta =
              TRY(update_by_delta(m_manifest, m_game_folder, m_work, *tail, *base, m_progress, m_pause))) {
        m_set_download_fate(DownloadFate::Discard);
        return std::move(*delta);
      }
    }
    if (tail) {
      if (auto streamed = TRY(unpack_while_downloading(*tail))) return std::move(*streamed);
    }
    return unpack_after_download();
  }

 private:
  // A download that a pause kept whole has nothing left to overlap with;
  // its last byte confirms it is still the file the server offers.
  bool download_already_whole() const {
    const auto record = read_download_record(m_work.download_record());
    return record && record->url == *m_manifest.zip && record->length &&
           *record->length == file_size_or_zero(m_work.download());
  }

  // The first pass on the archive's end: a plan, an executable and room for
  // the rest of the download and the files; nothing when any is missing,
  // for the whole-download order to report it at its usual place.
  std::optional<PlannedRelease> plan_from_tail(const RemoteArchiveTail& tail) {
    auto plan = plan_unpack_from_directory(*tail.directory);
    if (!plan) return std::nullopt;
    std::string exe = executable_relative_path(*m_manifest.exe, plan->top_folder);
    if (exe.empty()) return std::nullopt;
    const std::uint64_t archive_size = tail.tail.archive_size;
    const std::uint64_t to_download =
        archive_size - std::min(archive_size, file_size_or_zero(m_work.download()));
    if (!check_free_space(m_games_root, saturating_add(plan->bytes_to_write, to_download)))
      return std::nullopt;
    return PlannedRelease{std::move(*plan), std::move(exe)};
  }

  // Nothing when the release has to come from the whole-download order; an
  // error when the download itself failed (its partial file stays).
  Result<std::optional<PlannedRelease>> unpack_while_downloading(const RemoteArchiveTail& tail) {
    auto release = plan_from_tail(tail);
    if (!release) return std::optional<PlannedRelease>();
    const std::uint64_t archive_size = tail.tail.archive_size;
    std::atomic<bool> downloaded{false};
    ArrivingUnpack unpacking(
        m_work.download(), tail.directory, release->plan, m_work.staged(),
        [&](std::size_t done, std::size_t total, std::uint64_t bytes, std::uint64_t bytes_total) {
          m_progress.set_unpacked_alongside(done, total, bytes, bytes_total);
          if (downloaded)
            m_progress.report(Phase::Unpack, {archive_size, archive_size, done, total},
                              done == total ? Urgency::Always : Urgency::Throttled);
        });
    Status unpacked = unpacking.start();
    const KnownArchive known{tail.validator, tail.tail};
    const DownloadWatch watch{[&](std::uint64_t bytes) { unpacking.in_place(bytes); },
                              [&] {
                                unpacking.abandon();
                                m_progress.set_unpacked_alongside(0, 0, 0, 0);
                              }};
    const auto download =
        TRY(download_archive(*m_manifest.zip, {m_work.download(), m_work.download_record()}, m_checksum,
                             m_progress, m_pause, unpacked ? &known : nullptr, &watch));
    downloaded = true;
    if (unpacked && download.as_known) {
      unpacked = unpacking.finish();
      // The last entries may have been done before the download's last event.
      const std::size_t entries = release->plan.entry_count;
      if (unpacked)
        m_progress.report(Phase::Unpack, {archive_size, archive_size, entries, entries}, Urgency::Always);
    } else {
      unpacking.abandon();
      (void)unpacking.finish();
    }
    m_downloaded = download;
    m_set_download_fate(DownloadFate::Discard);
    if (tail.validator.empty() && download.as_known && !m_pause.requested() &&
        !TRY(same_archive_throughout(tail, static_cast<bool>(unpacked)))) {
      TRY(platform::remove_tree_if_present(m_work.staged()));
      TRY(forget_download());
      return std::optional<PlannedRelease>();
    }
    TRY(check_downloaded());
    if (unpacked && download.as_known) return std::optional<PlannedRelease>(std::move(*release));
    // What was unpacked belongs to a failed or abandoned attempt.
    TRY(platform::remove_tree_if_present(m_work.staged()));
    return std::optional<PlannedRelease>();
  }

  // Without validator only the length tied the download's requests to the
  // archive whose end was read first. It is that archive when every entry
  // unpacked against its CRC-32 from that end's directory and the end, read
  // again now, is the same; otherwise the archive is fetched again whole.
  Result<bool> same_archive_throughout(const RemoteArchiveTail& tail, bool unpacked) {
    if (!unpacked) return false;
    return remote_tail_unchanged(
        {*m_manifest.zip, download_timing().stall_timeout, [this] { return m_pause.check(); }}, tail);
  }

  Status forget_download() {
    m_downloaded.reset();
    TRY(platform::remove_tree_if_present(m_work.download()));
    return platform::remove_tree_if_present(m_work.download_record());
  }

  Result<PlannedRelease> unpack_after_download() {
    if (!m_downloaded) {
      m_downloaded = TRY(download_archive(*m_manifest.zip, {m_work.download(), m_work.download_record()},
                                          m_checksum, m_progress, m_pause));
      m_set_download_fate(DownloadFate::Discard);
      TRY(check_downloaded());
    }
    const std::uint64_t archive_size = m_downloaded->size;
    m_progress.report(Phase::Verify, {archive_size, archive_size, 0, 0}, Urgency::Always);
    std::unique_ptr<archive::ZipArchive> opened = TRY(archive::ZipArchive::open(m_work.download()));
    UnpackPlan plan = TRY(plan_unpack(*opened, entry_progress(m_progress, Phase::Verify, archive_size)));
    std::string exe = executable_relative_path(*m_manifest.exe, plan.top_folder);
    if (exe.empty()) return fail(kExeEmpty);
    TRY(check_free_space(m_games_root, plan.bytes_to_write));
    TRY(unpack(m_work.download(), *opened, plan, m_work.staged(),
               entry_progress(m_progress, Phase::Unpack, archive_size)));
    return PlannedRelease{std::move(plan), std::move(exe)};
  }

  // A pause asked for once the archive is in ends the install before anything
  // moves, keeping the whole download; a wrong checksum ends it for good.
  Status check_downloaded() {
    if (m_pause.requested()) {
      m_set_download_fate(DownloadFate::Keep);
      return fail(kInstallPaused);
    }
    if (m_manifest.sha256 && !digest_matches(*m_manifest.sha256, m_downloaded->sha256_hex))
      return fail(kChecksumMismatch);
    return {};
  }

  const Manifest& m_manifest;
  fs::path m_game_folder;
  fs::path m_games_root;
  const WorkFolder& m_work;
  ProgressReporter& m_progress;
  const PauseSignal& m_pause;
  const DownloadFateSetter& m_set_download_fate;
  Checksum m_checksum;
  std::optional<DownloadedArchive> m_downloaded;
};

}  // namespace

Result<FetchedRelease> fetch_release(const Manifest& manifest, const fs::path& game_folder,
                                     const WorkFolder& work, ProgressReporter& progress,
                                     const PauseSignal& pause, const DownloadFateSetter& set_download_fate) {
  PlannedRelease planned = TRY(Fetch(manifest, game_folder, work, progress, pause, set_download_fate).run());
  return FetchedRelease{release_file_index(planned.plan), std::move(planned.exe_relative)};
}

}  // namespace corvelle::release
