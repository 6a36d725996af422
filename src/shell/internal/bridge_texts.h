#pragma once
// Answers of the window shell itself (not of a command), the same from both
// web view backends.

namespace corvelle::shell {

// A call whose text the bridge could not read as a call.
inline constexpr const char* kMalformedCall = "malformed bridge message";
// A window command naming a window the shell does not have.
inline constexpr const char* kNoSuchWindow = "window not found";

}  // namespace corvelle::shell
