/*
 * Repairs an installed game by verifying it, fetching archive entries for the bad files and moving
 * each unpacked file into place. The entry point rejects requests that cannot work, then runs the
 * repair itself through the installer's settling step. Until the caller's guard has agreed, the
 * repair writes only to the install work folder, which is discarded at the end whether or not it
 * succeeded.
 */
#include "integrity/repair_game.h"

#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "archive/entry_names.h"
#include "archive/zip_archive.h"
#include "installer/install_site.h"
#include "integrity/internal/integrity_texts.h"
#include "integrity/verify_game.h"
#include "library/file_index.h"
#include "library/library_texts.h"
#include "library/store.h"
#include "platform/file_inside.h"
#include "platform/output_file.h"
#include "platform/remove_tree.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"
#include "release/release.h"

namespace corvelle::integrity {

namespace {

namespace fs = std::filesystem;

// Which archive entry puts back each file: named as unpacking names it (the
// index keeps the top folder it dropped), the last of several entries of one
// name winning, as when it was installed.
using EntryChoice = std::map<std::string, std::size_t>;

// Succeeds only when each wanted file of the index has an entry with the recorded size and CRC-32;
// one mismatch fails the whole choice, so a different archive is never used for part of a repair.
Result<EntryChoice> choose_entries(const std::vector<archive::ZipEntryInfo>& entries,
                                   const library::FileIndex& index, const std::set<std::string>& wanted) {
  EntryChoice last_entry;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& info = entries[i];
    if (info.is_directory_name()) continue;
    const std::string relative =
        archive::strip_top_folder(archive::normalise_name(info.name), index.top_folder);
    if (relative.empty() || archive::escapes_game_folder(relative) || !wanted.contains(relative)) continue;
    // Overwriting lets the later entry win: if entries 3 and 9 both come out as "data/a.bin", 9
    // stays.
    last_entry[relative] = i;
  }
  for (const auto& file : index.files) {
    if (!wanted.contains(file.path)) continue;
    const auto chosen = last_entry.find(file.path);
    if (chosen == last_entry.end()) return fail(kArchiveNotTheRelease + file.path);
    const auto& info = entries[chosen->second];
    if (info.uncompressed_size != file.size || info.crc32 != file.crc32)
      return fail(kArchiveNotTheRelease + file.path);
  }
  return last_entry;
}

// The numbers come out in path order, not in archive order, because the map is sorted by path.
std::vector<std::size_t> entry_indexes(const EntryChoice& chosen) {
  std::vector<std::size_t> indexes;
  for (const auto& [path, entry] : chosen) indexes.push_back(entry);
  return indexes;
}

std::vector<archive::ZipEntryInfo> entry_infos(const archive::ZipArchive& archive) {
  std::vector<archive::ZipEntryInfo> infos;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) infos.push_back(archive.entry(i));
  return infos;
}

// Unpacks completely to the temporary path before touching the target, so a failed read or write
// leaves the target as it was.
Status put_in_place(archive::ZipArchive& archive, std::size_t entry, const fs::path& temporary,
                    const fs::path& target) {
  const std::uint32_t mode = archive.entry(entry).unix_permissions();
  // Zero permissions count as none recorded, and no mode is then passed on.
  auto output = TRY(platform::OutputFile::create(temporary, mode == 0 ? std::nullopt : std::optional(mode)));
  TRY(archive.read_entry(entry, [&](std::span<const std::byte> chunk) { return output.write(chunk); }));
  TRY(output.close());
  TRY(platform::create_folder(target.parent_path(), std::nullopt));
  std::error_code error;
  // A folder where the file belongs is what made it damaged.
  if (fs::is_directory(fs::symlink_status(target, error))) TRY(platform::remove_tree_if_present(target));
  fs::rename(temporary, target, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

// Removes the repair's work, keeping a paused install's download.
class DiscardRepairWork {
 public:
  // Keeps a reference, so the site must outlive this object.
  explicit DiscardRepairWork(const installer::InstallSite& site) : m_site(site) {}
  ~DiscardRepairWork() { installer::discard_attempt(m_site, release::DownloadFate::Keep); }
  DiscardRepairWork(const DiscardRepairWork&) = delete;
  DiscardRepairWork& operator=(const DiscardRepairWork&) = delete;

 private:
  const installer::InstallSite& m_site;
};

// Loads the registry and index again, since settling may have changed what the checks before it
// saw.
Status repair_settled(const release::Manifest& manifest, EventSink& events,
                      const installer::ChangeGuard& may_change) {
  const auto registry = TRY(library::load_registry());
  const auto installed = registry.find(manifest.id);
  if (installed == registry.end()) return fail(library::kGameNotInstalled);
  const auto index = TRY(library::load_file_index(manifest.id));
  if (!index) return fail(kNoFileIndex);
  const fs::path game_folder = TRY(library::games_root_path()) / platform::path_from_utf8(manifest.id);

  const VerifyReport report = verify_with_events(game_folder, *index, manifest.id, events);
  // An intact game ends here, before any work folder is made or anything is fetched.
  if (report.all_good()) return {};
  std::set<std::string> wanted(report.damaged.begin(), report.damaged.end());
  wanted.insert(report.missing.begin(), report.missing.end());

  // The work goes where installs work: on the game's own file system, so
  // that each repaired file moves into place by a rename, and where the
  // recovery of an interrupted install clears what a killed repair left.
  const auto site = TRY(installer::install_site(manifest.id));
  TRY(platform::create_folder(site.work, std::nullopt));
  // Declared before the archive, so it is destroyed after it: the copy is no longer held by that
  // object when the work folder is cleared.
  DiscardRepairWork discard(site);
  const fs::path copy = site.work / "repair.zip";
  // Runs on the entry list during the fetch, so an archive that does not match fails before its
  // entries are asked for.
  const auto choose =
      [&](const std::vector<archive::ZipEntryInfo>& entries) -> Result<std::vector<std::size_t>> {
    return entry_indexes(TRY(choose_entries(entries, *index, wanted)));
  };
  const auto archive = TRY(release::fetch_entries(*manifest.zip, copy, choose));
  // Chosen again from the opened archive, because the entry numbers used below must be that
  // archive's own.
  const EntryChoice chosen = TRY(choose_entries(entry_infos(*archive), *index, wanted));
  const fs::path temporaries = site.work / "repair-files";
  TRY(platform::create_folder(temporaries, std::nullopt));
  // The last point at which a refusal leaves the game folder untouched. A failure in the loop
  // below keeps the files already replaced, and the next repair verifies afresh and fetches only
  // the rest.
  if (may_change) TRY(may_change());
  std::size_t count = 0;
  for (const auto& [path, entry] : chosen) {
    // Temporary files are named "0", "1" and so on, so game paths with subfolders need no folders
    // here and cannot collide.
    TRY(put_in_place(*archive, entry, temporaries / std::to_string(count++),
                     game_folder / platform::path_from_utf8(path)));
  }
  // A repaired executable gets its execute permission back, as at install.
  return platform::ensure_executable_inside(game_folder, installed->second.exe_relative_path);
}

}  // namespace

Status repair_game(const release::Manifest& manifest, EventSink& events,
                   const installer::ChangeGuard& may_change) {
  // Checked first because the repair dereferences the archive description without asking again.
  if (!manifest.zip) return fail(release::kZipMissing);
  // Repair writes into the folder: on Windows "x." would write into game "x".
  if (archive::platform_alters_name(manifest.id)) return fail(library::kProtectedPath);
  const auto registry = TRY(library::load_registry());
  const auto installed = registry.find(manifest.id);
  if (installed == registry.end()) return fail(library::kGameNotInstalled);
  // A manifest without a version counts as the default version, so it matches only an install
  // recorded under that one.
  if (manifest.version.value_or(release::kDefaultVersion) != installed->second.version)
    return fail(kRepairNeedsInstalledVersion);
  if (!TRY(library::load_file_index(manifest.id))) return fail(kNoFileIndex);
  return installer::settle_then(manifest.id, [&] { return repair_settled(manifest, events, may_change); });
}

}  // namespace corvelle::integrity
