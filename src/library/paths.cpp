#include "library/store.h"
#include "platform/app_data.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"

namespace corvelle::library {

Result<std::filesystem::path> studio_folder() {
  auto app_data = platform::local_app_data_folder();
  if (!app_data) return fail(app_data.error());
  return *app_data / kStudioFolderName;
}

Result<std::filesystem::path> games_root() {
  auto studio = studio_folder();
  if (!studio) return studio;
  auto root = *studio / kGamesRootName;
  std::error_code error;
  std::filesystem::create_directories(root, error);
  if (error) return fail(platform::system_error_text(error));
  return root;
}

Result<std::filesystem::path> game_folder(const std::string& game_id) {
  auto root = games_root();
  if (!root) return root;
  return *root / platform::path_from_utf8(game_id);
}

}  // namespace corvelle::library
