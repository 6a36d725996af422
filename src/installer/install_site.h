#pragma once
// Where one game's install attempt keeps its work: inside the games root, in
// a folder no game identifier may name, so that it lies on the games' own
// file system (a games root on another disk, through a link or a mount,
// still swaps by rename):
//   <games root>/.corvelle/Staging/<id>/game.zip      the download, whole or partial
//   <games root>/.corvelle/Staging/<id>/download.json what the partial download is (download_record.h)
//   <games root>/.corvelle/Staging/<id>/files/        the unpacked release
//   <games root>/.corvelle/Staging/<id>/pending.json  the record to write once it has swapped
//   <games root>/.corvelle/Trash/<id>/                the old release, where no atomic swap exists
// Earlier launchers kept the same layout in the studio folder
// (<studio>/Staging, <studio>/Trash); what they left is recovered, never
// used anew. A kill at any moment leaves the old or the new release in the
// game folder; recover() finishes or undoes what an interrupted attempt left.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "library/store.h"
#include "platform/file_lock.h"
#include "release/release.h"

namespace corvelle::installer {

inline constexpr const char* kStagingFolderName = "Staging";
inline constexpr const char* kTrashFolderName = "Trash";
inline constexpr const char* kLocksFolderName = "Locks";

struct InstallSite {
  std::string game_id;
  std::filesystem::path game_folder;
  std::filesystem::path work;
  std::filesystem::path trash;

  release::WorkFolder release_work() const { return {work}; }
  std::filesystem::path download() const { return release_work().download(); }
  std::filesystem::path download_record() const { return release_work().download_record(); }
  std::filesystem::path staged() const { return release_work().staged(); }
  std::filesystem::path pending() const { return work / "pending.json"; }
};

// The site of a game inside its games root; touches nothing on disk.
Result<InstallSite> install_site(const std::string& game_id);

// Whether an interrupted attempt left work at either site; only looks.
bool has_interrupted_attempt(const std::string& game_id);

// Finishes a swap that happened (records its entry) or puts a moved-away old
// release back, then removes the attempt's leftovers; a partial download and
// its record stay for the next install to resume.
Status recover(const InstallSite& site);

// A work folder for a new attempt, empty but for a partial download.
Status begin_attempt(const InstallSite& site);

// Remembers the record to write and which folder it belongs to, so that
// recover() can tell whether the swap took place.
Status write_pending_record(const InstallSite& site, const library::InstalledGame& record);

// Puts the staged release in the game folder's place in one step where the
// file system allows it; the old release ends up inside the work folder (or
// in the trash) for discard_attempt() to remove.
Status swap_into_place(const InstallSite& site);

using release::DownloadFate;

// Removes the work folder (all of it, or all but the download and its record)
// and the trash; failures leave leftovers for the next recover().
void discard_attempt(const InstallSite& site, DownloadFate download);

// Serialises work on one game: first among this process's threads, then,
// through a lock file in the studio folder, with other processes (the
// launcher and corvelle-cli). Both waits have no time limit.
class GameLock {
 public:
  explicit GameLock(std::string game_id);
  ~GameLock();
  GameLock(const GameLock&) = delete;
  GameLock& operator=(const GameLock&) = delete;

  Status hold_across_processes();

 private:
  std::string m_game_id;
  std::optional<platform::FileLock> m_file_lock;
};

}  // namespace corvelle::installer
