/*
 * Keeps the release that the last successful check found and lets one install at a time take it.
 * The mutex guards the kept release and the busy flag; network and disk work run outside it.
 */
#include "updater/page_updater.h"

#include <utility>

namespace corvelle::updater {

Result<nlohmann::json> PageUpdater::check() {
  std::optional<FoundUpdate> found = TRY(m_updater.check());
  nlohmann::json answer = nullptr;
  if (found) answer = found_update_to_json(*found, m_updater.settings().current_version);
  std::lock_guard lock(m_mutex);
  // A failed check returns before this line, so an earlier find stays; a check without an update
  // clears it.
  m_found = std::move(found);
  return answer;
}

Status PageUpdater::download_and_install(EventSink& events) {
  std::optional<FoundUpdate> update;
  {
    std::lock_guard lock(m_mutex);
    if (m_installing) return fail(kAlreadyInstalling);
    if (!m_found) return fail(kNoUpdateFound);
    // A copy, so that a check running during the install can replace m_found without changing the
    // release being installed.
    update = m_found;
    m_installing = true;
  }
  Status installed = m_updater.download_and_install(*update, events);
  std::lock_guard lock(m_mutex);
  m_installing = false;
  // Once in place, the same release must not be installed twice.
  if (installed) m_found.reset();
  return installed;
}

}  // namespace corvelle::updater
