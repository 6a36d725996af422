#include "installer/kept_downloads.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "installer/install_game.h"
#include "installer/install_pause.h"
#include "installer/install_site.h"
#include "library/store.h"
#include "platform/utf8_path.h"

namespace corvelle::installer {

namespace fs = std::filesystem;

Result<nlohmann::ordered_json> kept_downloads() {
  const fs::path staging =
      TRY(library::games_root_path()) / library::kInstallWorkFolderName / kStagingFolderName;
  // The folder's names are the games' identifiers; std::map orders the answer
  // the same way on every call.
  std::map<std::string, release::KeptDownload> kept;
  std::error_code error;
  for (fs::directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
    const std::string game_id = platform::utf8_from_path(it->path().filename());
    if (install_running(game_id)) continue;
    const auto site = install_site(game_id);
    if (!site) continue;
    if (auto download = release::kept_download(site->release_work())) kept.emplace(game_id, *download);
  }
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  for (const auto& [game_id, download] : kept) {
    answer[game_id] = {{"bytes", download.bytes},
                       {"total", download.total ? nlohmann::ordered_json(*download.total) : nullptr}};
  }
  return answer;
}

Status discard_download(const std::string& game_id) {
  // Pulling the file from under a running download would only make it start
  // over; the player pauses it first, which ends it and keeps the bytes.
  if (install_running(game_id)) return fail(kInstallInProgress);
  return settle_then(game_id, [&]() -> Status {
    discard_partial_download(game_id);
    return {};
  });
}

}  // namespace corvelle::installer
