/*
 * Checks bytes for well-formed UTF-8 and repairs them by substituting U+FFFD. Both public
 * functions walk the input with sequence_at: the sign of its result says whether to accept or
 * reject, its magnitude how far to step. That result is never zero, so the loops always advance.
 */
#include "library/internal/utf8.h"

#include <cstdint>

namespace corvelle::library {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or, as a negative number,
// how many bytes the ill-formed part there spans (at least one).
long sequence_at(std::string_view bytes, std::size_t at) {
  const std::size_t n = bytes.size();
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  if (lead < 0x80) return 1;
  long length = 0;
  // The narrowed ranges below shut out overlong forms (E0 80, F0 80), surrogates (ED A0) and code
  // points above U+10FFFF (F4 90).
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  if (at + 1 >= n) return -1;
  const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
  if (second < low || second > high) return -1;
  for (long k = 2; k < length; ++k) {
    // The offending byte is left out of the count so that it is examined afresh: E2 82 41 gives
    // -2, hence one U+FFFD and then "A".
    if (at + k >= n || (static_cast<std::uint8_t>(bytes[at + k]) & 0xC0) != 0x80) return -k;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const long length = sequence_at(bytes, i);
    if (length < 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const long length = sequence_at(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

}  // namespace corvelle::library
