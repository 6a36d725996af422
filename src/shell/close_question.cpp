/*
 * While an install runs, a close asks the page, unless kSecondCloseWindow has not yet passed since
 * the last question.
 */
#include "shell/internal/close_question.h"

namespace corvelle::shell {

bool CloseQuestion::ask_page_instead(InstallRunning install, std::chrono::steady_clock::time_point now) {
  if (install == InstallRunning::No) return false;
  if (m_asked_at && now - *m_asked_at < kSecondCloseWindow) return false;
  m_asked_at = now;
  return true;
}

}  // namespace corvelle::shell
