/*
 * Finds a newer release and installs it. check asks the endpoints in turn and returns a
 * FoundUpdate, which the caller later hands to download_and_install. That call downloads the
 * release, verifies its signature and signed version, waits for running installs and only then
 * installs. Updater stores nothing between the two calls; the caller keeps the find.
 */
#include "updater/updater.h"

#include "updater/internal/endpoint.h"
#include "updater/internal/install_release.h"
#include "updater/internal/install_wait.h"
#include "updater/internal/release_fetch.h"
#include "updater/internal/release_version.h"
#include "updater/minisign.h"

namespace corvelle::updater {

nlohmann::json found_update_to_json(const FoundUpdate& update, const std::string& current_version) {
  const auto& document = update.document;
  nlohmann::json answer = {
      {"version", document.version.to_string()},
      {"currentVersion", current_version},
      {"date", document.pub_date ? nlohmann::json(*document.pub_date) : nlohmann::json(nullptr)},
      {"body", document.notes ? nlohmann::json(*document.notes) : nlohmann::json(nullptr)},
  };
  // Added only when true; without the member, the launcher updates itself.
  if (update.handling == UpdateHandling::PackageManager) answer["packageManager"] = true;
  return answer;
}

// The settings are copied, not moved, because the other argument reads bundle_type from the same
// object and the order of evaluation is not fixed.
Updater::Updater(UpdaterSettings settings) : Updater(settings, running_target(settings.bundle_type)) {}

Updater::Updater(UpdaterSettings settings, UpdateTarget target)
    : m_settings(std::move(settings)), m_target(std::move(target)) {}

Status Updater::check_settings() const {
  if (m_settings.pubkey.empty()) return fail(kNoPubkey);
  if (m_settings.endpoints.empty()) return fail(kNoEndpoints);
  auto policy =
      m_settings.dangerous_insecure_transport_protocol ? InsecureTransport::Allow : InsecureTransport::Refuse;
  // One refused endpoint fails the whole check before a request is sent.
  for (const auto& endpoint : m_settings.endpoints) TRY(check_endpoint_transport(endpoint, policy));
  return {};
}

Result<std::optional<FoundUpdate>> Updater::check() const {
  TRY(check_settings());
  // Endpoints are tried in order; the first usable answer decides.
  Result<std::optional<FoundUpdate>> last = std::optional<FoundUpdate>();
  for (const auto& endpoint : m_settings.endpoints) {
    last = check_endpoint(endpoint);
    // "No update" is an answer too; only an error moves on. If the first endpoint fails and the
    // second answers 204, a third is not asked. When all fail, the last error is returned.
    if (last) return last;
  }
  return last;
}

Result<std::optional<FoundUpdate>> Updater::check_endpoint(const std::string& endpoint) const {
  // Parsed before the request, so a malformed running version fails without network traffic.
  auto running = TRY(parse_semver(m_settings.current_version));
  std::string url = expand_endpoint(endpoint, m_settings.current_version, m_target);
  auto body = TRY(fetch_update_document(url, m_settings.current_version));
  if (!body) return std::optional<FoundUpdate>();
  auto document = TRY(parse_update_document(*body));
  if (!is_newer_release(document.version, running)) return std::optional<FoundUpdate>();
  // The package manager fetches the release from the distribution's
  // archive, so no platform entry is needed to report it.
  if (update_handling_for(m_settings.bundle_type) == UpdateHandling::PackageManager)
    return std::optional<FoundUpdate>(FoundUpdate{std::move(document), {}, UpdateHandling::PackageManager});
  // The entry is its own value, so the document can be moved away on the next line.
  auto entry = TRY(choose_platform_entry(document, platform_key_candidates(m_target)));
  return std::optional<FoundUpdate>(FoundUpdate{std::move(document), std::move(entry)});
}

Status Updater::download_and_install(const FoundUpdate& update, EventSink& events) const {
  // Such an update carries an empty entry, so there is nothing to download.
  if (update.handling == UpdateHandling::PackageManager) return fail(kLeftToPackageManager);
  auto release = TRY(download_release(update.entry.url, m_settings.current_version, events));
  // Needs the complete release, and must succeed before anything is installed. The comment it
  // returns feeds the version check below.
  auto trusted_comment = TRY(verify_release_comment(release, update.entry.signature, m_settings.pubkey));
  // The document's version is unsigned; a version the signature names must
  // be the one offered, or an old release could come back as a new one.
  TRY(check_signed_version(trusted_comment, update.document.version));
  // Comes after the checks, so a bad release fails without waiting, and before install_release,
  // which on Windows ends the launcher.
  wait_for_running_installs(events);
  return install_release(m_settings, update, release);
}

}  // namespace corvelle::updater
