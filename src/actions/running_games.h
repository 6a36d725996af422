#pragma once
// The games this launcher started and that still run, each with every copy
// of it; a game counts as running from its first copy's start to its last
// copy's end. Sends game-started and game-exited, counts playtime, and
// stops a game's processes on request.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "actions/game_process_trees.h"
#include "common/event_sink.h"
#include "common/result.h"

namespace corvelle::actions {

inline constexpr const char* kGameStartedEvent = "game-started";
inline constexpr const char* kGameExitedEvent = "game-exited";

class RunningGames {
 public:
  explicit RunningGames(EventSink& events);
  ~RunningGames();

  // launch_game, followed: every call starts one more copy.
  Status launch(const std::string& game_id);
  bool is_running(const std::string& game_id) const;
  // {"<gameId>": {"since": "<RFC 3339 time>"}}
  nlohmann::ordered_json running() const;
  // Asks every process of the game to end, forces those left after the
  // grace time, and returns once the last one has ended.
  Status stop(const std::string& game_id);

 private:
  struct Session {
    std::chrono::system_clock::time_point since;
    std::chrono::steady_clock::time_point steady_since;
    std::set<TreeId> copies;
  };

  void copy_ended(TreeId tree);
  void signal_copies(const std::string& game_id, StopManner manner);

  EventSink& m_events;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, Session> m_sessions;
  std::map<TreeId, std::string> m_copy_games;
  // Last: its watcher thread calls back into the members above, so it goes first.
  std::unique_ptr<GameProcessTrees> m_trees;
};

}  // namespace corvelle::actions
