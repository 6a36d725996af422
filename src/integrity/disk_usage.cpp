#include "integrity/disk_usage.h"

#include <filesystem>
#include <system_error>

#include "archive/entry_names.h"
#include "library/library_texts.h"
#include "library/store.h"
#include "platform/utf8_path.h"

namespace corvelle::integrity {

namespace fs = std::filesystem;

Result<nlohmann::ordered_json> disk_usage(const std::string& game_id) {
  const auto registry = TRY(library::load_registry());
  if (!registry.contains(game_id) || !archive::is_plain_folder_name(game_id))
    return fail(library::kGameNotInstalled);
  const fs::path folder = TRY(library::games_root_path()) / platform::path_from_utf8(game_id);
  std::uint64_t bytes = 0;
  std::error_code error;
  // A file that vanishes or cannot be read while we walk is left out: the
  // figure is for the eye, not for a decision.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (it->is_regular_file(entry_error) && !it->is_symlink(entry_error)) {
      const auto size = it->file_size(entry_error);
      if (!entry_error) bytes += size;
    }
  }
  return nlohmann::ordered_json{{"bytes", bytes}};
}

}  // namespace corvelle::integrity
