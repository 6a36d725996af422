#include <unordered_map>
#include <unordered_set>

#include "archive/entry_names.h"
#include "archive/zip_errors.h"
#include "common/saturating.h"
#include "release/internal/unpack.h"

namespace corvelle::release {

std::string names_one_file_text(std::string_view earlier, std::string_view later) {
  return std::string(archive::kInvalidPrefix) + "Entries \"" + std::string(earlier) + "\" and \"" +
         std::string(later) + "\" name the same file";
}

namespace {

using EntryInfoAt = std::function<const archive::ZipEntryInfo&(std::size_t)>;

std::optional<std::uint32_t> entry_mode(const archive::ZipEntryInfo& info) {
  const std::uint32_t mode = info.unix_permissions();
  if (mode == 0) return std::nullopt;
  return mode;
}

// The single first component shared by every non-empty name. It counts as a
// top folder only when it is a folder: some entry lies below it, or its own
// entry is a folder entry. An archive of one bare file is unpacked as it is,
// so its executable keeps its name.
std::optional<std::string> find_top_folder(std::size_t count, const EntryInfoAt& entry) {
  std::optional<std::string> candidate;
  bool is_folder = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& info = entry(i);
    const std::string name = archive::normalise_name(info.name);
    if (name.empty()) continue;
    const std::string_view first = archive::first_component(name);
    if (!candidate) candidate = std::string(first);
    if (first != *candidate) return std::nullopt;
    if (name.size() != first.size() || info.is_directory_name()) is_folder = true;
  }
  if (!is_folder) return std::nullopt;
  return candidate;
}

std::string parent_of(const std::string& relative) {
  const auto slash = relative.rfind('/');
  if (slash == std::string::npos) return {};
  return relative.substr(0, slash);
}

}  // namespace

std::string executable_relative_path(const std::string& exe, const std::optional<std::string>& top_folder) {
  return archive::strip_top_folder(archive::normalise_name(exe), top_folder);
}

namespace {

// Every entry's target, once each has been found readable. Two entries of
// one name: the later wins, as an archive updated by appending means. Two
// names for one file ("d/x" and "d//x"; on Windows "X" and "x.") are refused:
// which content is meant cannot be known, and a file index listing both
// would always find one of them damaged.
Result<UnpackPlan> plan_targets(std::size_t count, const EntryInfoAt& entry) {
  UnpackPlan plan;
  plan.entry_count = count;
  plan.top_folder = find_top_folder(count, entry);

  std::unordered_map<std::string, std::size_t> folder_index;
  std::unordered_map<std::string, std::size_t> last_file_for_identity;
  auto add_folder = [&](const std::string& relative, std::optional<std::uint32_t> mode) {
    if (relative.empty()) return;
    auto [it, added] = folder_index.try_emplace(relative, plan.folders.size());
    if (added) {
      plan.folders.push_back({relative, mode});
    } else if (mode) {
      plan.folders[it->second].unix_mode = mode;
    }
  };

  for (std::size_t i = 0; i < plan.entry_count; ++i) {
    const auto& info = entry(i);
    const std::string relative =
        archive::strip_top_folder(archive::normalise_name(info.name), plan.top_folder);
    if (relative.empty() || archive::escapes_game_folder(relative)) continue;
    if (info.is_directory_name()) {
      add_folder(relative, entry_mode(info));
      continue;
    }
    add_folder(parent_of(relative), std::nullopt);
    auto [it, added] =
        last_file_for_identity.try_emplace(archive::file_identity(relative), plan.files.size());
    if (!added) {
      FileTarget& earlier = plan.files[it->second];
      if (earlier.relative != relative)
        return fail(names_one_file_text(entry(earlier.entry).name, info.name));
      earlier.superseded = true;
      it->second = plan.files.size();
    }
    plan.files.push_back({i, relative, info.uncompressed_size, info.crc32, entry_mode(info), false});
  }
  for (const auto& file : plan.files) {
    if (!file.superseded) plan.bytes_to_write = saturating_add(plan.bytes_to_write, file.size);
  }
  return plan;
}

}  // namespace

Result<UnpackPlan> plan_unpack(archive::ZipArchive& archive, const EntryProgress& progress) {
  const std::size_t count = archive.entry_count();
  for (std::size_t i = 0; i < count; ++i) {
    TRY(archive.check_entry(i));
    if (progress) progress(i + 1, count);
  }
  return plan_targets(count, [&](std::size_t i) -> const archive::ZipEntryInfo& { return archive.entry(i); });
}

Result<UnpackPlan> plan_unpack_from_directory(const archive::ZipDirectory& directory) {
  for (const auto& record : directory.entries) TRY(archive::check_entry_readable(record.info));
  return plan_targets(directory.entries.size(), [&](std::size_t i) -> const archive::ZipEntryInfo& {
    return directory.entries[i].info;
  });
}

}  // namespace corvelle::release
