#pragma once
// Closing the window while a game installs is the page's question to ask, in
// the player's language: the window sends "close-requested" instead of
// closing, and the page ends the launcher through process:exit once the
// player agrees. A page that cannot answer must not trap the player: a
// second close within a few seconds goes through.
#include <chrono>
#include <optional>

namespace corvelle::shell {

inline constexpr const char* kCloseRequestedEvent = "close-requested";

enum class InstallRunning { No, Yes };

class CloseQuestion {
 public:
  static constexpr std::chrono::seconds kSecondCloseWindow{10};

  // Whether this close is to be held back and the page asked instead.
  bool ask_page_instead(InstallRunning install,
                        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  std::optional<std::chrono::steady_clock::time_point> m_asked_at;
};

}  // namespace corvelle::shell
