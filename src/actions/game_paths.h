#pragma once
#include <filesystem>
#include <string>

#include "platform/utf8_path.h"

namespace corvelle::actions {

// A path as the UTF-8 text that error answers and path comparison use.
inline std::string path_text(const std::filesystem::path& path) { return platform::utf8_from_path(path); }

// Only whether something is there counts, whatever it is; a link is followed,
// as starting or opening it would.
inline bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(path, error));
}

}  // namespace corvelle::actions
