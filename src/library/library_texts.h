#pragma once
// Texts of the game library that several subsystems answer with.

namespace corvelle::library {

// A game identifier that cannot name a folder of its own in the library (or
// one the system would take for another name).
inline constexpr const char* kProtectedPath = "Protected path";

// A game the registry does not hold.
inline constexpr const char* kGameNotInstalled = "Game not installed";

}  // namespace corvelle::library
