#include "actions/running_games.h"

#include "actions/action_texts.h"
#include "actions/game_actions.h"
#include "actions/play_stats.h"

namespace corvelle::actions {
namespace {

// How long a game has to close itself after the polite request.
constexpr std::chrono::seconds kStopGraceTime{5};
constexpr std::chrono::milliseconds kForcedStopRetry{200};

std::int64_t whole_seconds(std::chrono::steady_clock::duration played) {
  return std::chrono::round<std::chrono::seconds>(played).count();
}

}  // namespace

RunningGames::RunningGames(EventSink& events)
    : m_events(events), m_trees(GameProcessTrees::create([this](TreeId tree) { copy_ended(tree); })) {}

RunningGames::~RunningGames() = default;

Status RunningGames::launch(const std::string& game_id) {
  const auto executable = TRY(launchable_executable(game_id));
  if (!m_trees) return launch_game(game_id);

  // Held across the start, so that a copy that ends at once is only counted
  // as ended after it was counted as started.
  std::lock_guard lock(m_mutex);
  const TreeId tree = TRY(m_trees->start(executable));
  m_copy_games.emplace(tree, game_id);
  auto [session, first_copy] = m_sessions.try_emplace(game_id);
  session->second.copies.insert(tree);
  if (first_copy) {
    session->second.since = std::chrono::system_clock::now();
    session->second.steady_since = std::chrono::steady_clock::now();
    m_events.emit(kGameStartedEvent, {{"gameId", game_id}});
  }
  return {};
}

bool RunningGames::is_running(const std::string& game_id) const {
  std::lock_guard lock(m_mutex);
  return m_sessions.count(game_id) != 0;
}

nlohmann::ordered_json RunningGames::running() const {
  std::lock_guard lock(m_mutex);
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  for (const auto& [game_id, session] : m_sessions) answer[game_id] = {{"since", rfc3339_utc(session.since)}};
  return answer;
}

void RunningGames::copy_ended(TreeId tree) {
  {
    std::lock_guard lock(m_mutex);
    const auto copy = m_copy_games.find(tree);
    if (copy == m_copy_games.end()) return;
    const std::string game_id = copy->second;
    m_copy_games.erase(copy);
    auto session = m_sessions.find(game_id);
    session->second.copies.erase(tree);
    if (session->second.copies.empty()) {
      const std::int64_t seconds =
          whole_seconds(std::chrono::steady_clock::now() - session->second.steady_since);
      m_sessions.erase(session);
      // Saved before the event, so that a page which asks on game-exited
      // already reads the new total. Under the lock, so that a new start
      // cannot be announced before this end. A failed save loses this
      // session's time and nothing else; there is no caller to answer.
      [[maybe_unused]] const Status saved = record_play(game_id, seconds, std::chrono::system_clock::now());
      m_events.emit(kGameExitedEvent, {{"gameId", game_id}, {"seconds", seconds}});
    }
  }
  m_changed.notify_all();
}

void RunningGames::signal_copies(const std::string& game_id, StopManner manner) {
  std::set<TreeId> copies;
  {
    std::lock_guard lock(m_mutex);
    const auto session = m_sessions.find(game_id);
    if (session == m_sessions.end()) return;
    copies = session->second.copies;
  }
  for (TreeId tree : copies) m_trees->stop(tree, manner);
}

Status RunningGames::stop(const std::string& game_id) {
  if (!is_running(game_id)) return fail(kGameNotRunning);
  const auto ended = [&] { return m_sessions.count(game_id) == 0; };
  signal_copies(game_id, StopManner::Polite);
  {
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, kStopGraceTime, ended)) return {};
  }
  // Again and again: a process may start another while it is being ended.
  for (;;) {
    signal_copies(game_id, StopManner::Forced);
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, kForcedStopRetry, ended)) return {};
  }
}

}  // namespace corvelle::actions
