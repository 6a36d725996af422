#pragma once
// The program that shows a folder to the player, found by the usual program
// search and given the folder as its only argument.

namespace corvelle::actions {

#ifdef _WIN32
inline constexpr const char* kFileManager = "explorer";
#else
inline constexpr const char* kFileManager = "xdg-open";
#endif

}  // namespace corvelle::actions
