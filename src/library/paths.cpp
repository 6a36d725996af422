/*
 * Builds the library's paths step by step from the local application data folder, and hands a
 * failure to find that folder up unchanged. studio_folder and games_root_path just append names,
 * whereas games_root, and game_folder through it, also create the games root on disk.
 */
#include "library/internal/utf8.h"
#include "library/store.h"
#include "platform/app_data.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"

namespace corvelle::library {

Result<std::filesystem::path> studio_folder() {
  auto app_data = TRY(platform::local_app_data_folder());
  return app_data / kStudioFolderName;
}

Result<std::filesystem::path> games_root_path() {
  auto studio = studio_folder();
  if (!studio) return studio;
  return *studio / kGamesRootName;
}

Result<std::filesystem::path> games_root() {
  auto root_path = games_root_path();
  if (!root_path) return root_path;
  const auto& root = *root_path;
  std::error_code error;
  std::filesystem::create_directories(root, error);
  if (error) return fail(platform::system_error_text(error));
  return root;
}

Result<std::filesystem::path> game_folder(const std::string& game_id) {
  auto root = games_root();
  if (!root) return root;
  // The game's own folder is not created, so the path may name nothing yet.
  return *root / platform::path_from_utf8(game_id);
}

std::string path_text(const std::filesystem::path& path) {
  // Asks for UTF-8 outright, as path::string() may use another narrow encoding.
  const std::u8string text = path.u8string();
  return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace corvelle::library
