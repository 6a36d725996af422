#pragma once
#include <filesystem>
#include <string>

namespace corvelle::actions {

// A path as the UTF-8 text that error answers and path comparison use.
inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Only whether something is there counts, whatever it is; a link is followed,
// as starting or opening it would.
inline bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(path, error));
}

}  // namespace corvelle::actions
