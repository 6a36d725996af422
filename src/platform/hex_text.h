#pragma once
// Bytes as hexadecimal digits, two per byte: lower case for digests and JSON
// escapes, upper case for percent-encoding, as RFC 3986 recommends.
#include <span>
#include <string>

namespace corvelle::platform {

enum class HexCase { Lower, Upper };

inline void append_hex_byte(std::string& out, unsigned char byte, HexCase letters = HexCase::Lower) {
  const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

inline std::string hex_text(std::span<const unsigned char> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) append_hex_byte(text, byte);
  return text;
}

}  // namespace corvelle::platform
