#include "integrity/repair_game.h"

#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "actions/action_texts.h"
#include "archive/zip_archive.h"
#include "installer/download.h"
#include "installer/download_timing.h"
#include "installer/entry_names.h"
#include "installer/file_ops.h"
#include "installer/install_site.h"
#include "installer/install_texts.h"
#include "installer/remote_archive_tail.h"
#include "installer/sparse_archive_copy.h"
#include "integrity/integrity_texts.h"
#include "integrity/verify_game.h"
#include "library/file_index.h"
#include "library/library_texts.h"
#include "library/store.h"
#include "platform/http.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"
#include "ranges/range_fetch.h"

namespace corvelle::integrity {

namespace {

namespace fs = std::filesystem;

// Which archive entry puts back each file: named as unpacking names it (the
// index keeps the top folder it dropped), the last of several entries of one
// name winning, as when it was installed.
using EntryChoice = std::map<std::string, std::size_t>;

Result<EntryChoice> choose_entries(const std::vector<archive::ZipEntryInfo>& entries,
                                   const library::FileIndex& index, const std::set<std::string>& wanted) {
  EntryChoice last_entry;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& info = entries[i];
    if (info.is_directory_name()) continue;
    const std::string relative =
        installer::strip_top_folder(installer::normalise_name(info.name), index.top_folder);
    if (relative.empty() || installer::escapes_game_folder(relative) || !wanted.contains(relative)) continue;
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

std::vector<archive::ZipEntryInfo> entry_infos(const archive::ZipArchive& archive) {
  std::vector<archive::ZipEntryInfo> infos;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) infos.push_back(archive.entry(i));
  return infos;
}

Status download_whole(const std::string& url, const fs::path& file) {
  auto output = TRY(installer::OutputFile::create(file, 0600));
  platform::HttpRequest request{
      url, {{"accept", "*/*"}}, platform::kMaxRedirects, installer::download_timing().stall_timeout};
  platform::HttpCallbacks callbacks;
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) { return output.write(chunk); };
  auto response = platform::http_get(request, callbacks);
  if (!response) return fail(installer::http_error_text(response.error()));
  return output.close();
}

struct RangedCopy {
  ranges::RangeOutcome outcome = ranges::RangeOutcome::FallBackToFull;
  std::shared_ptr<const archive::ZipDirectory> directory;
};

// Fetches the archive's end (its table of contents), then only the chosen
// entries' parts (local header, data and any data descriptor: up to the next
// entry) into a sparse copy of the archive. FallBackToFull when ranges will
// not serve.
Result<RangedCopy> fetch_entries_by_ranges(const std::string& url, const fs::path& copy_path,
                                           const library::FileIndex& index,
                                           const std::set<std::string>& wanted) {
  const auto stall_timeout = installer::download_timing().stall_timeout;
  // Whatever kept the end from coming (no ranges, no validator, a failed
  // request) sends the repair to the whole download, which then fails with
  // the text of its own request if the server is not there at all.
  auto remote =
      installer::fetch_remote_archive_tail({url, stall_timeout, {}, installer::kEntriesOnlyTailBytes});
  if (!remote) return RangedCopy{};
  std::vector<archive::ZipEntryInfo> infos;
  for (const auto& record : remote->directory->entries) infos.push_back(record.info);
  const EntryChoice chosen = TRY(choose_entries(infos, index, wanted));
  std::vector<ranges::ByteRange> regions;
  for (const auto& [path, entry] : chosen)
    regions.push_back(installer::entry_region(remote->directory->entries[entry]));
  const auto outcome =
      TRY(installer::fetch_into_sparse_copy({url, &*remote, std::move(regions), copy_path, {}, {}}));
  return RangedCopy{outcome, remote->directory};
}

Status put_in_place(archive::ZipArchive& archive, std::size_t entry, const fs::path& temporary,
                    const fs::path& target) {
  const std::uint32_t mode = archive.entry(entry).unix_permissions();
  auto output = TRY(installer::OutputFile::create(temporary, mode == 0 ? std::nullopt : std::optional(mode)));
  TRY(archive.read_entry(entry, [&](std::span<const std::byte> chunk) { return output.write(chunk); }));
  TRY(output.close());
  TRY(installer::create_folder(target.parent_path(), std::nullopt));
  std::error_code error;
  // A folder where the file belongs is what made it damaged.
  if (fs::is_directory(fs::symlink_status(target, error))) TRY(installer::remove_tree(target));
  fs::rename(temporary, target, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

// Removes the repair's work, keeping a paused install's download.
class DiscardRepairWork {
 public:
  explicit DiscardRepairWork(const installer::InstallSite& site) : m_site(site) {}
  ~DiscardRepairWork() { installer::discard_attempt(m_site, installer::DownloadFate::Keep); }
  DiscardRepairWork(const DiscardRepairWork&) = delete;
  DiscardRepairWork& operator=(const DiscardRepairWork&) = delete;

 private:
  const installer::InstallSite& m_site;
};

Status repair_settled(const installer::Manifest& manifest, EventSink& events,
                      const installer::ChangeGuard& may_change) {
  const auto registry = TRY(library::load_registry());
  const auto installed = registry.find(manifest.id);
  if (installed == registry.end()) return fail(actions::kGameNotInstalled);
  const auto index = TRY(library::load_file_index(manifest.id));
  if (!index) return fail(kNoFileIndex);
  const fs::path game_folder = TRY(library::games_root_path()) / platform::path_from_utf8(manifest.id);

  const VerifyReport report = verify_with_events(game_folder, *index, manifest.id, events);
  if (report.all_good()) return {};
  std::set<std::string> wanted(report.damaged.begin(), report.damaged.end());
  wanted.insert(report.missing.begin(), report.missing.end());

  // The work goes where installs work: on the game's own file system, so
  // that each repaired file moves into place by a rename, and where the
  // recovery of an interrupted install clears what a killed repair left.
  const auto site = TRY(installer::install_site(manifest.id));
  TRY(installer::create_folder(site.work, std::nullopt));
  DiscardRepairWork discard(site);
  const fs::path copy = site.work / "repair.zip";
  const auto ranged = TRY(fetch_entries_by_ranges(*manifest.zip, copy, *index, wanted));
  std::unique_ptr<archive::ZipArchive> archive;
  if (ranged.outcome == ranges::RangeOutcome::Fetched) {
    archive = TRY(archive::ZipArchive::open_with_directory(copy, ranged.directory));
  } else {
    TRY(download_whole(*manifest.zip, copy));
    archive = TRY(archive::ZipArchive::open(copy));
  }
  const EntryChoice chosen = TRY(choose_entries(entry_infos(*archive), *index, wanted));
  const fs::path temporaries = site.work / "repair-files";
  TRY(installer::create_folder(temporaries, std::nullopt));
  if (may_change) TRY(may_change());
  std::size_t count = 0;
  for (const auto& [path, entry] : chosen) {
    TRY(put_in_place(*archive, entry, temporaries / std::to_string(count++),
                     game_folder / platform::path_from_utf8(path)));
  }
  // A repaired executable gets its execute permission back, as at install.
  return installer::ensure_executable_inside(game_folder, installed->second.exe_relative_path);
}

}  // namespace

Status repair_game(const installer::Manifest& manifest, EventSink& events,
                   const installer::ChangeGuard& may_change) {
  if (!manifest.zip) return fail(installer::kZipMissing);
  // Repair writes into the folder: on Windows "x." would write into game "x".
  if (installer::platform_alters_name(manifest.id)) return fail(library::kProtectedPath);
  const auto registry = TRY(library::load_registry());
  const auto installed = registry.find(manifest.id);
  if (installed == registry.end()) return fail(actions::kGameNotInstalled);
  if (manifest.version.value_or(installer::kDefaultVersion) != installed->second.version)
    return fail(kRepairNeedsInstalledVersion);
  if (!TRY(library::load_file_index(manifest.id))) return fail(kNoFileIndex);
  return installer::settle_then(manifest.id, [&] { return repair_settled(manifest, events, may_change); });
}

}  // namespace corvelle::integrity
