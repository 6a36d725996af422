#include "installer/install_site.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "installer/internal/file_ops.h"
#include "platform/output_file.h"
#include "platform/remove_tree.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"

namespace corvelle::installer {
namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

Status rename_path(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

struct PendingRecord {
  library::InstalledGame record;
  std::string identity;
};

std::optional<PendingRecord> read_pending_record(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  for (const char* key : {"version", "exe_relative_path", "install_dir", "identity"}) {
    if (!json.contains(key) || !json[key].is_string()) return std::nullopt;
  }
  return PendingRecord{{json["version"], json["exe_relative_path"], json["install_dir"]}, json["identity"]};
}

Status record_game(const std::string& game_id, const library::InstalledGame& record) {
  return library::update_registry([&](library::Registry& registry) -> Status {
    registry[game_id] = record;
    return {};
  });
}

bool is_download_file(const InstallSite& site, const fs::path& path) {
  return path == site.download() || path == site.download_record();
}

// The work folder holds anything besides a partial download.
bool holds_more_than_download(const InstallSite& site) {
  std::error_code error;
  fs::directory_iterator it(site.work, error);
  if (error) return path_exists(site.work);
  for (const auto& entry : it) {
    if (!is_download_file(site, entry.path())) return true;
  }
  return false;
}

// Only a download that a later attempt could resume is worth its room.
bool download_worth_keeping(const InstallSite& site) {
  return release::kept_download(site.release_work()).has_value();
}

Status remove_all_but_download(const InstallSite& site) {
  if (!download_worth_keeping(site)) return platform::remove_tree_if_present(site.work);
  std::error_code error;
  fs::directory_iterator it(site.work, error);
  if (error) return platform::remove_tree_if_present(site.work);
  std::vector<fs::path> doomed;
  for (const auto& entry : it) {
    if (!is_download_file(site, entry.path())) doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) {
    TRY(platform::remove_tree_if_present(path));
  }
  return {};
}

std::mutex g_locks_mutex;
std::condition_variable g_locks_changed;
std::set<std::string> g_locked_games;

}  // namespace

Result<InstallSite> install_site(const std::string& game_id) {
  auto root = TRY(library::games_root_path());
  const fs::path work_root = root / library::kInstallWorkFolderName;
  const fs::path name = platform::path_from_utf8(game_id);
  return InstallSite{game_id, root / name, work_root / kStagingFolderName / name,
                     work_root / kTrashFolderName / name};
}

bool has_interrupted_attempt(const std::string& game_id) {
  const auto site = install_site(game_id);
  return site && (holds_more_than_download(*site) || path_exists(site->trash));
}

Status recover(const InstallSite& site) {
  // A swap cut short by a crash is finished first, so the paths below show
  // either the old release or the new one in the game folder.
  TRY(settle_interrupted_exchange(site.staged()));
  if (auto pending = read_pending_record(site.pending())) {
    if (folder_identity(site.game_folder) == pending->identity) {
      TRY(record_game(site.game_id, pending->record));
    }
  }
  if (!path_exists(site.game_folder) && path_exists(site.trash)) {
    TRY(rename_path(site.trash, site.game_folder));
  }
  TRY(remove_all_but_download(site));
  return platform::remove_tree_if_present(site.trash);
}

Status begin_attempt(const InstallSite& site) {
  TRY(remove_all_but_download(site));
  return platform::create_folder(site.work, std::nullopt);
}

Status write_pending_record(const InstallSite& site, const library::InstalledGame& record) {
  const auto identity = folder_identity(site.staged());
  if (!identity) return fail(platform::last_system_error_text());
  const nlohmann::json json = {{"version", record.version},
                               {"exe_relative_path", record.exe_relative_path},
                               {"install_dir", record.install_dir},
                               {"identity", *identity}};
  // Written aside and renamed, so recover() never reads half a record.
  const fs::path partial = site.work / "pending.json.partial";
  auto file = TRY(platform::OutputFile::create(partial, 0600));
  const std::string text = json.dump();
  TRY(file.write(std::as_bytes(std::span(text))));
  TRY(file.close());
  return rename_path(partial, site.pending());
}

Status swap_into_place(const InstallSite& site) {
  if (!path_exists(site.game_folder)) return rename_path(site.staged(), site.game_folder);
  auto exchanged = TRY(exchange_paths(site.staged(), site.game_folder));
  if (exchanged) return {};
  // No atomic exchange here: the old release steps aside into the trash, from
  // where recover() puts it back if we die before the new one is in place.
  TRY(platform::remove_tree_if_present(site.trash));
  TRY(platform::create_folder(site.trash.parent_path(), std::nullopt));
  TRY(rename_path(site.game_folder, site.trash));
  if (auto placed = rename_path(site.staged(), site.game_folder); !placed) {
    // The swap's own failure is the answer. Should putting the old release
    // back fail too, it waits in the trash, where recover() finds it and puts
    // it back before any other work on this game.
    (void)rename_path(site.trash, site.game_folder);
    return placed;
  }
  return {};
}

void discard_attempt(const InstallSite& site, DownloadFate download) {
  if (download == DownloadFate::Keep) {
    (void)remove_all_but_download(site);
  } else {
    // What cannot be removed now stays for the next recover() to remove.
    (void)platform::remove_tree_if_present(site.work);
  }
  (void)platform::remove_tree_if_present(site.trash);
}

GameLock::GameLock(std::string game_id) : m_game_id(std::move(game_id)) {
  std::unique_lock lock(g_locks_mutex);
  g_locks_changed.wait(lock, [&] { return g_locked_games.count(m_game_id) == 0; });
  g_locked_games.insert(m_game_id);
}

GameLock::~GameLock() {
  m_file_lock.reset();
  {
    std::lock_guard lock(g_locks_mutex);
    g_locked_games.erase(m_game_id);
  }
  g_locks_changed.notify_all();
}

Status GameLock::hold_across_processes() {
  auto studio = TRY(library::studio_folder());
  const fs::path folder = studio / kLocksFolderName;
  TRY(platform::create_folder(folder, std::nullopt));
  // Lock files stay: removing one while another process waits on it would
  // let a third lock a new file of the same name beside them.
  auto lock = TRY(platform::FileLock::acquire_exclusive(folder / (m_game_id + ".lock")));
  m_file_lock.emplace(std::move(lock));
  return {};
}

}  // namespace corvelle::installer
