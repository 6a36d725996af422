#pragma once
// install_game: downloads a game's ZIP archive, unpacks it into the game
// folder without a top folder that wraps the whole archive, and records the
// game in the registry.
#include <functional>
#include <optional>
#include <string>

#include "common/event_sink.h"
#include "common/result.h"
#include "release/release.h"

namespace corvelle::installer {

using release::Manifest;

// Asked right before work changes an installed game's files; a failure stops
// the work there, with nothing of the installed game changed, and is the
// work's answer. The launcher refuses while the game runs: a game started
// during a long download must not have its folder replaced under it.
using ChangeGuard = std::function<Status()>;

// Runs the whole install on the calling thread (a worker thread). Progress
// goes to `events` (see the README for event names and payloads). When
// `may_change` refuses at the swap, the downloaded archive is kept for the
// next install, as after a pause.
Status install_game(const Manifest& manifest, EventSink& events, const ChangeGuard& may_change = {});

}  // namespace corvelle::installer

namespace corvelle::installer {

// Number of install_game calls running right now in this process. The
// self-updater waits for it to reach zero before it ends the launcher.
int running_install_count();

// Counts one install as running for as long as it lives; install_game holds
// one, and tests use it to stand in for an install.
class RunningInstallGuard {
 public:
  RunningInstallGuard();
  ~RunningInstallGuard();
  RunningInstallGuard(const RunningInstallGuard&) = delete;
  RunningInstallGuard& operator=(const RunningInstallGuard&) = delete;
};

}  // namespace corvelle::installer

namespace corvelle::installer {

// Runs `work` while no install of `game_id` runs in this process or in
// another one (waiting for it to end), after settling what an install that
// was killed or crashed left behind: the previous release is put back if it
// had been moved aside, the new one recorded if it had already taken its
// place, and the attempt's download and staging folders removed, in the
// games root and where earlier launchers staged (the studio folder).
// delete_game removes a game through this. For an identifier that is not a
// game folder's name, only runs `work`.
Status settle_then(const std::string& game_id, const std::function<Status()>& work);

// Removes the partial download an unfinished install of `game_id` kept for
// a later resume (and its record). For work that holds the game, inside
// settle_then; a failure leaves it for the next install to judge.
void discard_partial_download(const std::string& game_id);

// settle_then with nothing to do afterwards.
Status recover_interrupted(const std::string& game_id);

// Whether an interrupted install of `game_id` left anything to settle; only
// looks, creates nothing.
bool has_interrupted_install(const std::string& game_id);

}  // namespace corvelle::installer
