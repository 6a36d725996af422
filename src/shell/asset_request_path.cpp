/*
 * Cleans a request path for the asset lookup: one trailing slash is dropped, percent escapes are
 * decoded, invalid UTF-8 is replaced, and one leading slash is removed. The lookup puts the
 * leading slash back when it builds its keys.
 */
#include <string>

#include "shell/internal/asset_table.h"

namespace corvelle::shell {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // The result is not decoded again: "%2541" becomes "%41", not "A".
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Length of the well-formed UTF-8 sequence at `i`, or of its longest
// well-formed prefix negated (each such maximal prefix becomes one U+FFFD).
int utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  int needed;
  // Bounds for the first continuation byte only. The narrower ones below shut out overlong forms
  // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  // Counts the lead byte, so E2 82 followed by "A" gives -2: one U+FFFD, then the "A" is read
  // afresh.
  int taken = 1;
  for (int k = 0; k < needed; ++k) {
    std::size_t at = i + 1 + k;
    if (at >= s.size()) return -taken;
    unsigned char b = byte(at);
    bool in_range = k == 0 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!in_range) return -taken;
    ++taken;
  }
  return taken;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    int length = utf8_sequence_length(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacementCharacter);
      // The length is never zero, so the loop always moves forward.
      i += -length;
    }
  }
  return out;
}

}  // namespace

std::string normalize_asset_request_path(std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // Escapes are decoded first because a character may arrive as several of them: "%C3%A9" is one
  // letter.
  std::string path = utf8_lossy(percent_decode(request_path));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

}  // namespace corvelle::shell
