#pragma once
// From a manifest to a checked release in the staging folder: the archive
// downloaded (and its SHA-256 compared when the manifest pins one) and every
// entry unpacked with its CRC-32 checked. Nothing outside the install's work
// folder changes here; the swap comes after.
//
// Two orders, one result. When the server offers ranges, the archive's end
// comes first, the first pass runs on its central directory, and entries are
// unpacked while the rest downloads. Without ranges, or when anything
// surprises (another file behind the URL, a range the server will not give,
// a failure while unpacking), the archive is downloaded whole first and both
// passes run on it, so a bad archive fails with the same text either way.
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"
#include "installer/install_game.h"
#include "installer/install_pause.h"
#include "installer/install_site.h"
#include "installer/progress.h"
#include "installer/unpack.h"

namespace corvelle::installer {

inline constexpr const char* kChecksumMismatch = "Archive checksum mismatch";
inline constexpr const char* kExeEmpty = "exe path became empty after normalization";

struct FetchedRelease {
  UnpackPlan plan;
  std::string exe_relative;
};

// Told whether the download should outlive the attempt: kept while it may
// be resumed, discarded once it is whole and used.
using DownloadFateSetter = std::function<void(DownloadFate)>;

Result<FetchedRelease> fetch_release(const Manifest& manifest, const std::filesystem::path& game_folder,
                                     const InstallSite& site, ProgressReporter& progress,
                                     const PauseSignal& pause, const DownloadFateSetter& set_download_fate);

}  // namespace corvelle::installer
