/*
 * Keeps the list of a game's installed files as one JSON file per game. Saving goes through
 * format_file_index and loading through parse_file_index, so the member names and types of the two
 * must stay in step. Loading tells three outcomes apart: an index, no index (an empty optional)
 * and a failure.
 */
#include "library/file_index.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "library/store.h"
#include "platform/file_io.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"

namespace corvelle::library {

namespace {

constexpr const char* kUnreadableIndex = "File index is damaged: ";

// The identifier becomes a file name; one that is not a plain name cannot
// belong to an installed game, whose folder it also names.
bool can_name_index_file(std::string_view game_id) {
  // The two dot names hold no forbidden character, so the search below would let them pass.
  if (game_id.empty() || game_id == "." || game_id == "..") return false;
  // The length 4 is spelled out because a view made from the bare literal would end at the NUL and
  // not search for it.
  return game_id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

Result<std::filesystem::path> file_index_path(const std::string& game_id) {
  auto studio = TRY(studio_folder());
  return studio / kFileIndexFolderName / platform::path_from_utf8(game_id + ".json");
}

std::string format_file_index(const FileIndex& index) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const auto& file : index.files) {
    files.push_back({{"path", file.path}, {"size", file.size}, {"crc32", file.crc32}});
  }
  // A missing top folder is written as null, which parse_file_index reads back as absent.
  const nlohmann::ordered_json json = {
      {"top_folder", index.top_folder ? nlohmann::ordered_json(*index.top_folder) : nlohmann::ordered_json()},
      {"files", std::move(files)}};
  // With the replace handler, ill-formed UTF-8 in a path becomes U+FFFD; the default handler would
  // throw. The indent of -1 puts everything on one line.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<FileIndex> parse_file_index(std::string_view text) {
  // With exceptions off, broken text gives a discarded value, which fails the is_object test
  // below.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("files") || !json["files"].is_array())
    return fail(std::string(kUnreadableIndex) + "no list of files");
  FileIndex index;
  if (json.contains("top_folder") && json["top_folder"].is_string()) index.top_folder = json["top_folder"];
  for (const auto& file : json["files"]) {
    // Each contains comes before its [] because [] on a const object needs the key to exist.
    // Negative and fractional numbers are refused; a crc32 of 4294967295 passes and 4294967296
    // fails, so the narrowing below loses nothing.
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string() || !file.contains("size") ||
        !file["size"].is_number_unsigned() || !file.contains("crc32") ||
        !file["crc32"].is_number_unsigned() || file["crc32"].get<std::uint64_t>() > 0xFFFFFFFFu)
      return fail(std::string(kUnreadableIndex) + file.dump());
    index.files.push_back({file["path"], file["size"], file["crc32"].get<std::uint32_t>()});
  }
  return index;
}

Result<std::optional<FileIndex>> load_file_index(const std::string& game_id) {
  if (!can_name_index_file(game_id)) return std::optional<FileIndex>();
  const auto file = TRY(file_index_path(game_id));
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::status(file, error))) return std::optional<FileIndex>();
  auto bytes = TRY(platform::read_file_bytes(file));
  auto index = TRY(parse_file_index(bytes));
  return std::optional<FileIndex>(std::move(index));
}

Status save_file_index(const std::string& game_id, const FileIndex& index) {
  const auto file = TRY(file_index_path(game_id));
  std::error_code error;
  // An existing folder is no error here, so this serves the first save and later ones alike.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail(platform::system_error_text(error));
  return platform::replace_file_durably(file, format_file_index(index));
}

Status remove_file_index(const std::string& game_id) {
  if (!can_name_index_file(game_id)) return {};
  const auto file = TRY(file_index_path(game_id));
  std::error_code error;
  // Removing a file that is not there leaves error clear, so a repeated call succeeds.
  std::filesystem::remove(file, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

}  // namespace corvelle::library
