#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace corvelle::platform {

// Text in the program is UTF-8, paths are the system's. On Windows a narrow
// std::string given to std::filesystem::path is read in the ANSI code page
// (and .string() writes it back in that code page), which turns "café.txt"
// into another name; through char8_t the conversion is UTF-8 <-> UTF-16 on
// Windows and the same bytes on POSIX. Every path made from text, and every
// text made from a path (registry records, error texts, JSON answers), goes
// through these two.
//
// On Windows text that is not UTF-8, or a name that is not valid UTF-16, makes
// std::filesystem throw: archive entry names and registry texts are checked as
// UTF-8 before they reach here.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace corvelle::platform
