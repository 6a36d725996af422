#pragma once
// The answers of verify_game and repair_game that the page shows.

namespace corvelle::integrity {

inline constexpr const char* kNoFileIndex = "No file index for this game";
inline constexpr const char* kRepairNeedsInstalledVersion = "Repair needs the installed version";
// The archive the manifest names no longer holds a file of the installed
// release as it was installed (the server replaced the archive).
inline constexpr const char* kArchiveNotTheRelease = "Archive does not match the installed release: ";

inline constexpr const char* kVerifyProgressEvent = "verify-progress";

}  // namespace corvelle::integrity
