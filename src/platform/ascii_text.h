#pragma once
// Letter case folding for protocol text (schemes, host names, variable
// names): ASCII only, whatever the user's locale says.
#include <string>
#include <string_view>

namespace corvelle::platform {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace corvelle::platform
