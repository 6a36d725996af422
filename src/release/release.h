#pragma once
// The release engine: from a game's manifest to a checked release in a
// folder of the caller's choosing, whatever the server offers. The archive
// comes whole or by ranges (its end first, then entries unpacked while the
// rest arrives, or only the entries an update or a repair needs), over one
// connection or several, resumed across drops, pauses and restarts; every
// entry is unpacked with its CRC-32 checked. Nothing here knows about game
// folders, swaps or the registry: the install (installer/) owns those.
//
// Everything else in release/ is behind this face, in internal/.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_archive.h"
#include "common/event_sink.h"
#include "common/result.h"
#include "library/file_index.h"

namespace corvelle::release {

// ---- What to fetch --------------------------------------------------------

// A game's install manifest as the page fetched it. Absent and null members
// are both std::nullopt; an empty string is a value.
struct Manifest {
  std::string id;
  std::optional<std::string> version;
  std::optional<std::string> exe;
  std::optional<std::string> zip;
  std::optional<std::string> sha256;  // hex digest of the archive, when published
};

inline constexpr const char* kZipMissing = "zip missing";
inline constexpr const char* kExeMissing = "exe missing";
// The version recorded for a manifest that names none.
inline constexpr const char* kDefaultVersion = "0.0.0";
inline constexpr const char* kChecksumMismatch = "Archive checksum mismatch";
inline constexpr const char* kExeEmpty = "exe path became empty after normalization";

// ---- Pausing ---------------------------------------------------------------

inline constexpr const char* kInstallPaused = "Install paused";

// Asked from another thread; the work notices at its next chunk, tick or
// back-off wait and ends with "Install paused", keeping its partial download.
class PauseSignal {
 public:
  bool requested() const;
  void request();
  // Sleeps for `duration`, or less when a pause is asked for meanwhile;
  // true when it was.
  bool wait_for(std::chrono::milliseconds duration) const;
  // "Install paused" once asked, else nothing.
  [[nodiscard]] Status check() const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_requested = false;
};

// ---- Progress ---------------------------------------------------------------

// "install-progress" events for the page's progress bar. Calls come from any
// thread; the page gets at most one every 100 ms, plus the last of each phase.
// Besides the phase's own counts each event carries what one bar for the
// whole install needs: the share of the install done (never less than in an
// earlier event, even when a download starts again), the speed and the time
// left, both averaged over the last few seconds of the download.
inline constexpr const char* kInstallProgressEvent = "install-progress";

enum class Phase { Download, Verify, Unpack };
enum class Urgency { Throttled, Always };

struct ProgressState {
  std::uint64_t received_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  std::size_t entries_done = 0;
  std::size_t entries_total = 0;
  // While a dropped download waits for its next try: that try's number and
  // how many there are in all (0 when no try is awaited).
  std::size_t retry_attempt = 0;
  std::size_t retry_attempts = 0;
};

class ProgressReporter {
 public:
  ProgressReporter(EventSink& events, std::string game_id);

  // Bytes of the archive already on disk when this install began.
  void set_resumed_from(std::uint64_t bytes);
  // Entries unpacked while the download still runs: the download's events
  // carry their counts, and the bar weighs download and unpacking by bytes.
  void set_unpacked_alongside(std::size_t entries_done, std::size_t entries_total, std::uint64_t bytes_done,
                              std::uint64_t bytes_total);
  void report(Phase phase, ProgressState state, Urgency urgency);

 private:
  using Clock = std::chrono::steady_clock;
  void add_speed_sample(Clock::time_point now, std::uint64_t received);
  std::optional<double> bytes_per_second() const;

  EventSink& m_events;
  std::string m_game_id;
  std::mutex m_mutex;
  std::optional<Clock::time_point> m_last_sent;
  std::uint64_t m_resumed_from = 0;
  struct Alongside {
    std::size_t entries_done = 0;
    std::size_t entries_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
  };
  std::optional<Alongside> m_alongside;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> m_speed_samples;
  double m_fraction = 0;
};

// ---- Fetching a release -----------------------------------------------------

// Where one attempt keeps its files; the caller chooses the folder (on the
// games' own file system, so that what it holds moves by rename).
struct WorkFolder {
  std::filesystem::path path;

  std::filesystem::path download() const { return path / "game.zip"; }
  std::filesystem::path download_record() const { return path / "download.json"; }
  std::filesystem::path staged() const { return path / "files"; }
};

// Whether the download should outlive the attempt: kept while it may be
// resumed, discarded once it is whole and used.
enum class DownloadFate { Keep, Discard };
using DownloadFateSetter = std::function<void(DownloadFate)>;

struct FetchedRelease {
  library::FileIndex index;  // the files written, with the sizes and CRC-32 values checked
  std::string exe_relative;
};

// The release `manifest` names, checked and unpacked into work.staged(): the
// archive downloaded (and its SHA-256 compared when the manifest pins one),
// or, for an update of the game in `game_folder` that has a file index, only
// what changed. Nothing outside `work` changes.
//
// Two orders, one result. When the server offers ranges, the archive's end
// comes first, the first pass runs on its central directory, and entries are
// unpacked while the rest downloads. Without ranges, or when anything
// surprises (another file behind the URL, a range the server will not give,
// a failure while unpacking), the archive is downloaded whole first and both
// passes run on it, so a bad archive fails with the same text either way.
[[nodiscard]] Result<FetchedRelease> fetch_release(const Manifest& manifest,
                                                   const std::filesystem::path& game_folder,
                                                   const WorkFolder& work, ProgressReporter& progress,
                                                   const PauseSignal& pause,
                                                   const DownloadFateSetter& set_download_fate);

// A partial download that a later attempt could resume: its bytes on disk and
// the archive's length when the server declared it. Only looks; nothing when
// there is no download a resume could use (none, empty, or without the
// validator a range request needs).
struct KeptDownload {
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> total;
};
std::optional<KeptDownload> kept_download(const WorkFolder& work);

// ---- Chosen entries (repairs) -------------------------------------------------

// Picks entries (by their index in the directory) from the archive's entries;
// its failure is the fetch's answer.
using EntryChooser =
    std::function<Result<std::vector<std::size_t>>(const std::vector<archive::ZipEntryInfo>& entries)>;

// A local file at `copy` that reads as the archive at `url` for the entries
// `choose` picks: a sparse copy holding only them (and the archive's end)
// when the server offers ranges, the whole archive otherwise.
[[nodiscard]] Result<std::unique_ptr<archive::ZipArchive>> fetch_entries(const std::string& url,
                                                                         const std::filesystem::path& copy,
                                                                         const EntryChooser& choose);

// ---- Checking an installed release --------------------------------------------

struct VerifyReport {
  std::size_t checked = 0;
  std::vector<std::string> damaged;  // relative paths with '/', sorted
  std::vector<std::string> missing;  // likewise

  bool all_good() const { return damaged.empty() && missing.empty(); }
};

struct VerifyCounts {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};

// Called on the verifying thread as files and bytes go by.
using VerifyProgress = std::function<void(const VerifyCounts&)>;

// Every indexed file below `game_folder`, in the index's order: it must be
// there with its size and CRC-32. Files the release did not write are never
// looked at. Only reads.
VerifyReport verify_files(const std::filesystem::path& game_folder, const library::FileIndex& index,
                          const VerifyProgress& progress);

// ---- Tools -------------------------------------------------------------------

// The two passes alone on a local archive: its entries below `destination`,
// without a top folder that wraps them all.
[[nodiscard]] Status unpack_archive(const std::filesystem::path& archive_file,
                                    const std::filesystem::path& destination);

}  // namespace corvelle::release
