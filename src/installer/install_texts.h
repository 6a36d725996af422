#pragma once
// What an install or a repair answers about the manifest it was given.

namespace corvelle::installer {

inline constexpr const char* kZipMissing = "zip missing";
inline constexpr const char* kExeMissing = "exe missing";
// The version recorded for a manifest that names none.
inline constexpr const char* kDefaultVersion = "0.0.0";

}  // namespace corvelle::installer
