#include "installer/install_game.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "archive/entry_names.h"
#include "installer/install_pause.h"
#include "installer/install_site.h"
#include "installer/internal/file_ops.h"
#include "library/library_texts.h"
#include "library/store.h"
#include "platform/file_inside.h"
#include "platform/utf8_path.h"
#include "release/release.h"

namespace corvelle::installer {

namespace {

// The partial download outlives a failed or paused attempt, for the next one
// to resume; once whole, it goes with the attempt unless the install paused.
class DiscardAttemptOnExit {
 public:
  explicit DiscardAttemptOnExit(const InstallSite& site) : m_site(site) {}
  ~DiscardAttemptOnExit() { discard_attempt(m_site, m_download); }
  DiscardAttemptOnExit(const DiscardAttemptOnExit&) = delete;
  DiscardAttemptOnExit& operator=(const DiscardAttemptOnExit&) = delete;

  void set_download_fate(DownloadFate fate) { m_download = fate; }

 private:
  const InstallSite& m_site;
  DownloadFate m_download = DownloadFate::Keep;
};

// Everything after the game folder is known: download and check the archive,
// unpack it beside the installed release, swap it in, record it.
Status install_release(const Manifest& manifest, const std::string& version,
                       const std::filesystem::path& game_folder, const InstallSite& site, EventSink& events,
                       const release::PauseSignal& pause, const ChangeGuard& may_change) {
  TRY(begin_attempt(site));
  DiscardAttemptOnExit discard(site);

  release::ProgressReporter progress(events, manifest.id);
  const auto fetched =
      TRY(release::fetch_release(manifest, game_folder, site.release_work(), progress, pause,
                                 [&](DownloadFate fate) { discard.set_download_fate(fate); }));
  const std::string& exe_relative = fetched.exe_relative;
  const library::FileIndex& index = fetched.index;
  // Archives made on Windows carry no permissions; the game must still start.
  // An exe outside the release is recorded all the same but never touched.
  // One that cannot be made executable is not worth failing the install
  // over: launching it then says why it does not start.
  (void)platform::ensure_executable_inside(site.staged(), exe_relative);

  // A registry that cannot be read would refuse the record after the swap and
  // leave the new files under the old entry; find out while nothing moved.
  TRY(library::load_registry());
  const library::InstalledGame record{version, exe_relative, library::path_text(game_folder)};
  if (pause.requested()) {
    discard.set_download_fate(DownloadFate::Keep);
    return fail(release::kInstallPaused);
  }
  if (may_change) {
    if (Status allowed = may_change(); !allowed) {
      discard.set_download_fate(DownloadFate::Keep);
      return allowed;
    }
  }
  // The old release's index must not outlive it: a kill from here on leaves
  // a game without an index, never one checked against the wrong files.
  TRY(library::remove_file_index(manifest.id));
  TRY(write_pending_record(site, record));
  TRY(swap_into_place(site));
  TRY(library::update_registry([&](library::Registry& registry) -> Status {
    registry[manifest.id] = record;
    return {};
  }));
  // The release is in place and recorded; an index that cannot be written
  // only leaves it as a game installed before indexes were kept.
  (void)library::save_file_index(manifest.id, index);
  return {};
}

// What an attempt cut short left in the game's work folder.
Status recover_site(const std::string& game_id) { return recover(TRY(install_site(game_id))); }

// The work folder's name is compared without letter case: on a file system
// that ignores case, ".Corvelle" would be the same folder.
bool is_game_folder_name(std::string_view game_id) {
  if (!archive::is_plain_folder_name(game_id)) return false;
  const std::string_view reserved = library::kInstallWorkFolderName;
  return !std::equal(game_id.begin(), game_id.end(), reserved.begin(), reserved.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

Status install_game(const Manifest& manifest, EventSink& events, const ChangeGuard& may_change) {
  RunningInstallGuard running;
  PausableInstall pausable(manifest.id);
  if (!manifest.zip) return fail(release::kZipMissing);
  const std::string version = manifest.version.value_or(release::kDefaultVersion);
  if (!manifest.exe) return fail(release::kExeMissing);
  TRY(library::games_root());
  if (!is_game_folder_name(manifest.id)) return fail(library::kProtectedPath);
  auto game_folder = TRY(library::game_folder(manifest.id));
  auto site = TRY(install_site(manifest.id));

  // A second install of the same game, from this process or another one,
  // waits here and then installs over the first.
  GameLock lock(manifest.id);
  TRY(lock.hold_across_processes());
  TRY(recover_site(manifest.id));
  return install_release(manifest, version, game_folder, site, events, pausable.signal(), may_change);
}

bool has_interrupted_install(const std::string& game_id) {
  return is_game_folder_name(game_id) && has_interrupted_attempt(game_id);
}

Status settle_then(const std::string& game_id, const std::function<Status()>& work) {
  if (!is_game_folder_name(game_id)) return work();
  GameLock lock(game_id);
  TRY(lock.hold_across_processes());
  TRY(recover_site(game_id));
  return work();
}

void discard_partial_download(const std::string& game_id) {
  if (!is_game_folder_name(game_id)) return;
  if (const auto site = install_site(game_id)) discard_attempt(*site, DownloadFate::Discard);
}

Status recover_interrupted(const std::string& game_id) {
  return settle_then(game_id, [] { return Status{}; });
}

}  // namespace corvelle::installer
