/*
 * Makes a new release in staging out of the installed one, fetching just the archive regions of
 * files that the installed release cannot serve. The archive's directory gives an unpack plan,
 * which is split into files to link and files to fetch; the fetched regions go into a sparse copy
 * of the archive, the copy is unpacked, and the links come last. An empty result means the release
 * cannot be had this way, while a pause comes back as an error. The reused list points into the
 * plan, so the plan has to outlive the split.
 */
#include "release/internal/delta_update.h"

#include <system_error>
#include <vector>

#include "archive/zip_archive.h"
#include "common/saturating.h"
#include "library/file_index.h"
#include "platform/output_file.h"
#include "platform/remove_tree.h"
#include "platform/utf8_path.h"
#include "release/internal/free_space.h"
#include "release/internal/reusable_files.h"
#include "release/internal/sparse_archive_copy.h"

namespace corvelle::release {

namespace {

namespace fs = std::filesystem;

// The new release split in two: what the installed one serves, and what
// has to be fetched.
struct DeltaPlan {
  std::vector<const FileTarget*> reused;
  UnpackPlan to_fetch;
  std::vector<ranges::ByteRange> regions;
  std::uint64_t region_bytes = 0;
};

DeltaPlan split_release(const UnpackPlan& plan, const archive::ZipDirectory& directory,
                        const fs::path& game_folder, const library::FileIndex& installed) {
  std::vector<const FileTarget*> written;
  std::vector<ReleaseFile> wanted;
  for (const auto& file : plan.files) {
    // A superseded entry goes into neither half, so it is neither fetched nor linked; written,
    // wanted and reuse share one index.
    if (file.superseded) continue;
    written.push_back(&file);
    wanted.push_back({file.relative, file.size, file.crc32});
  }
  const std::vector<bool> reuse = installed_files_to_reuse(game_folder, installed, wanted);

  DeltaPlan delta;
  // Folders and entry count stay those of the whole release; files and bytes_to_write are built
  // anew from what cannot be reused.
  delta.to_fetch = plan;
  delta.to_fetch.files.clear();
  delta.to_fetch.bytes_to_write = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (reuse[i]) {
      delta.reused.push_back(written[i]);
      continue;
    }
    delta.to_fetch.files.push_back(*written[i]);
    delta.to_fetch.bytes_to_write = saturating_add(delta.to_fetch.bytes_to_write, written[i]->size);
    // Two files of 100 and 250 bytes in regions of 60 and 90 give bytes_to_write 350 and
    // region_bytes 150: unpacked size and download size.
    delta.regions.push_back(entry_region(directory.entries[written[i]->entry]));
    delta.region_bytes = saturating_add(delta.region_bytes, delta.regions.back().length);
  }
  return delta;
}

// The installed files that the new release keeps, linked into staging. A
// link shares the installed file's permission bits; where the new release
// gives other ones they are set (the installed release is replaced anyway).
Status link_reused(const std::vector<const FileTarget*>& reused, const fs::path& game_folder,
                   const fs::path& staged) {
  for (const FileTarget* file : reused) {
    const fs::path target = staged / platform::path_from_utf8(file->relative);
    TRY(link_or_copy(game_folder / platform::path_from_utf8(file->relative), target));
    if (!file->unix_mode) continue;
    // Drops the file type bits and keeps permissions with setuid, setgid and sticky: 0100755
    // becomes 0755.
    const auto wanted = static_cast<fs::perms>(*file->unix_mode & 07777);
    // Never through a link: the mode would land on whatever it points to.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    // A failed status is not a regular file, so nothing is changed then, and a mode that cannot be
    // set does not fail the update.
    if (fs::is_regular_file(status) && status.permissions() != wanted)
      fs::permissions(target, wanted, fs::perm_options::replace | fs::perm_options::nofollow, error);
  }
  return {};
}

class Delta {
 public:
  Delta(const Manifest& manifest, const fs::path& game_folder, const WorkFolder& work,
        const RemoteArchiveTail& remote, const library::FileIndex& base, ProgressReporter& progress,
        const PauseSignal& pause)
      : m_manifest(manifest),
        m_game_folder(game_folder),
        m_work(work),
        m_remote(remote),
        m_base(base),
        m_progress(progress),
        m_pause(pause) {}

  // Needs manifest.exe and manifest.zip to be set. The checks down to the free space come before
  // the work folder is made, so giving up there leaves nothing to clear away.
  Result<std::optional<PlannedRelease>> run() {
    auto plan = plan_unpack_from_directory(*m_remote.directory);
    if (!plan) return std::nullopt;
    std::string exe = executable_relative_path(*m_manifest.exe, plan->top_folder);
    if (exe.empty()) return std::nullopt;
    const DeltaPlan delta = split_release(*plan, *m_remote.directory, m_game_folder, m_base);
    if (delta.reused.empty()) return std::nullopt;
    // Only what is fetched and written takes room; linked files take none.
    const std::uint64_t room = saturating_add(saturating_add(delta.region_bytes, m_remote.tail.bytes.size()),
                                              delta.to_fetch.bytes_to_write);
    // With regions of 150, a tail of 50 and 350 to write, room is 550: the sparse copy and staging
    // exist side by side.
    if (!check_free_space(m_game_folder.parent_path(), room)) return std::nullopt;

    const auto fetched = fetch_regions(delta);
    if (!fetched || !*fetched) {
      // A pause returns here, before the sparse copy is removed; any other failure removes it and
      // gives an empty result.
      TRY(m_pause.check());
      (void)platform::remove_tree_if_present(sparse_copy());
      return std::nullopt;
    }
    const auto unpacked = unpack_fetched(delta);
    (void)platform::remove_tree_if_present(sparse_copy());
    if (!unpacked) {
      TRY(m_pause.check());
      // Half-filled staging must not stay behind an empty result, so failing to remove it is an
      // error.
      TRY(platform::remove_tree_if_present(m_work.staged()));
      return std::nullopt;
    }
    return PlannedRelease{std::move(*plan), std::move(exe)};
  }

 private:
  fs::path sparse_copy() const { return m_work.path / "delta.zip"; }

  // True once every region is in the sparse copy; false when ranges will
  // not serve. The archive's end goes in too, so that the copy opens as the
  // archive itself.
  Result<bool> fetch_regions(const DeltaPlan& delta) {
    TRY(platform::create_folder(m_work.path, std::nullopt));
    std::uint64_t received = 0;
    const auto outcome = TRY(fetch_into_sparse_copy(
        {*m_manifest.zip, &m_remote, delta.regions, sparse_copy(), [this] { return m_pause.check(); },
         [&](std::uint64_t bytes) {
           received += bytes;
           m_progress.report(Phase::Download, {received, delta.region_bytes, 0, 0}, Urgency::Throttled);
         }}));
    if (outcome != ranges::RangeOutcome::Fetched) return false;
    // A throttled report may be skipped, so the full count is sent once more.
    m_progress.report(Phase::Download, {delta.region_bytes, delta.region_bytes, 0, 0}, Urgency::Always);
    return true;
  }

  Status unpack_fetched(const DeltaPlan& delta) {
    auto archive = TRY(archive::ZipArchive::open(sparse_copy()));
    const std::uint64_t total = delta.region_bytes;
    // The copy has holes where nothing was fetched; to_fetch names only entries whose regions are
    // in.
    TRY(unpack(sparse_copy(), *archive, delta.to_fetch, m_work.staged(),
               [this, total](std::size_t done, std::size_t entries) {
                 m_progress.report(Phase::Unpack, {total, total, done, entries},
                                   done == entries ? Urgency::Always : Urgency::Throttled);
               }));
    return link_reused(delta.reused, m_game_folder, m_work.staged());
  }

  const Manifest& m_manifest;
  const fs::path& m_game_folder;
  const WorkFolder& m_work;
  const RemoteArchiveTail& m_remote;
  const library::FileIndex& m_base;
  ProgressReporter& m_progress;
  const PauseSignal& m_pause;
};

}  // namespace

std::optional<library::FileIndex> delta_base(const Manifest& manifest) {
  // A delta never holds the whole archive, so a digest of it could not be checked.
  if (manifest.sha256) return std::nullopt;
  auto index = library::load_file_index(manifest.id);
  if (!index || !*index) return std::nullopt;
  return std::move(**index);
}

Result<std::optional<PlannedRelease>> update_by_delta(const Manifest& manifest, const fs::path& game_folder,
                                                      const WorkFolder& work, const RemoteArchiveTail& remote,
                                                      const library::FileIndex& base,
                                                      ProgressReporter& progress, const PauseSignal& pause) {
  return Delta(manifest, game_folder, work, remote, base, progress, pause).run();
}

}  // namespace corvelle::release
