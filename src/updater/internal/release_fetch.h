#pragma once
// The updater's two requests: the update document and the release download.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/event_sink.h"
#include "common/result.h"
#include "platform/http.h"

namespace corvelle::updater {

inline constexpr const char* kCouldNotFetchRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr const char* kDownloadFailedPrefix = "Download request failed with status: ";
inline constexpr const char* kDownloadEvent = "updater-download";

// "corvelle-updater/<version>": names the self-updater to the server.
std::string updater_user_agent(std::string_view version);

std::string http_error_text(const platform::HttpError& error);

// The update document's body, or std::nullopt when the server answers 204.
Result<std::optional<std::string>> fetch_update_document(const std::string& url, std::string_view version);

// The whole release in memory; notifies "updater-download" started /
// progress / finished on `events`.
Result<std::vector<std::byte>> download_release(const std::string& url, std::string_view version,
                                                EventSink& events);

}  // namespace corvelle::updater
