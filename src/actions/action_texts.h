#pragma once
// The answers the page shows when a game action fails.

namespace corvelle::actions {

inline constexpr const char* kExecutableNotFound = "Executable not found: ";
inline constexpr const char* kUnsafeDeleteBlocked = "Unsafe delete blocked";
inline constexpr const char* kResourcesFolderNotFound = "Dossier ressources introuvable: ";

// The game's resources folder, inside its install folder (French on purpose:
// that is the folder name the games ship with).
inline constexpr const char* kResourcesFolderName = "ressources";

}  // namespace corvelle::actions

namespace corvelle::actions {

inline constexpr const char* kGameIsRunning = "Game is running: close it first";
inline constexpr const char* kGameNotRunning = "Game not running";

}  // namespace corvelle::actions
