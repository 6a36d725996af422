#pragma once
// Where one game's install attempt keeps its work, outside the games root so
// that no game identifier can ever name it:
//   <studio>/Staging/<id>/game.zip      the download
//   <studio>/Staging/<id>/files/        the unpacked release, until it swaps in
//   <studio>/Staging/<id>/pending.json  the record to write once it has swapped
//   <studio>/Trash/<id>/                the old release, where no atomic swap exists
// A kill at any moment leaves the old or the new release in the game folder;
// recover() finishes or undoes what an interrupted attempt left.
#include <filesystem>
#include <string>

#include "common/result.h"
#include "library/store.h"

namespace corvelle::installer {

inline constexpr const char* kStagingFolderName = "Staging";
inline constexpr const char* kTrashFolderName = "Trash";

struct InstallSite {
  std::string game_id;
  std::filesystem::path game_folder;
  std::filesystem::path work;
  std::filesystem::path trash;

  std::filesystem::path download() const { return work / "game.zip"; }
  std::filesystem::path staged() const { return work / "files"; }
  std::filesystem::path pending() const { return work / "pending.json"; }
};

// The site of a game, from the studio folder; touches nothing on disk.
Result<InstallSite> install_site(const std::string& game_id);

// Finishes a swap that happened (records its entry) or puts a moved-away old
// release back, then removes the attempt's leftovers.
Status recover(const InstallSite& site);

// A fresh, empty work folder for a new attempt.
Status begin_attempt(const InstallSite& site);

// Remembers the record to write and which folder it belongs to, so that
// recover() can tell whether the swap took place.
Status write_pending_record(const InstallSite& site, const library::InstalledGame& record);

// Puts the staged release in the game folder's place in one step where the
// file system allows it; the old release ends up inside the work folder (or
// in the trash) for discard_attempt() to remove.
Status swap_into_place(const InstallSite& site);

// Removes the work folder and the trash; failures leave leftovers for the
// next recover().
void discard_attempt(const InstallSite& site);

// Serialises work on one game inside this process.
class GameLock {
 public:
  enum class Mode { Wait, IfFree };
  GameLock(const std::string& game_id, Mode mode);
  ~GameLock();
  bool held() const { return m_held; }
  GameLock(const GameLock&) = delete;
  GameLock& operator=(const GameLock&) = delete;

 private:
  std::string m_game_id;
  bool m_held = false;
};

}  // namespace corvelle::installer
