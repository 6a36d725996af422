#pragma once
// An update that fetches only what changed. When the installed release has a
// file index, the server offers ranges and the manifest pins no archive
// digest (a digest can only be checked on the whole archive), every file of
// the new release that the installed one still holds unchanged (index and
// disk both checked) is linked into staging, and only the other entries are
// fetched by byte ranges into a sparse copy of the archive and unpacked with
// their CRC-32 checked. The staging folder then holds exactly the new
// release, as after a whole download, and the same swap follows.
// Anything unexpected (no ranges after all, the archive changed, a failed
// request) leaves the update to the whole download.
#include <filesystem>
#include <optional>

#include "common/result.h"
#include "library/file_index.h"
#include "release/internal/remote_archive_tail.h"
#include "release/internal/unpack.h"
#include "release/release.h"

namespace corvelle::release {

// The installed release's file index when an update to `manifest` could go
// by delta at all (the manifest pins no digest and the game has an index);
// nothing otherwise.
std::optional<library::FileIndex> delta_base(const Manifest& manifest);

// The release in staging, or nothing when the whole download must do it
// (staging is then empty again). `base` is delta_base's answer. Fails only
// when paused.
Result<std::optional<PlannedRelease>> update_by_delta(const Manifest& manifest,
                                                      const std::filesystem::path& game_folder,
                                                      const WorkFolder& work, const RemoteArchiveTail& remote,
                                                      const library::FileIndex& base,
                                                      ProgressReporter& progress, const PauseSignal& pause);

}  // namespace corvelle::release
