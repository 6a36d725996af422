#pragma once
// Paths handed to the wide file calls in their extended-length form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), so that game folders nested
// deeper than MAX_PATH characters can still be walked and removed. Only
// Windows files include this.
#include <filesystem>
#include <string>

namespace corvelle::platform {

// The absolute form of `path` with backslashes and no trailing separator,
// prefixed for extended length; an empty text when it cannot be formed.
std::wstring extended_length_path(const std::filesystem::path& path);

// What to hand a wide file call: the extended-length form, or `path` as it
// is when that cannot be formed (the call then reports what is wrong).
std::wstring long_form(const std::filesystem::path& path);

}  // namespace corvelle::platform
