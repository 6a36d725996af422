#include "updater/internal/base64.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace corvelle::updater {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string invalid_byte_text(unsigned char byte, std::size_t offset) {
  return "invalid base64: unexpected byte " + std::to_string(byte) + " at offset " + std::to_string(offset);
}

// The first byte that no valid text could hold where it stands: outside the
// alphabet, padding before the last two places, or a symbol after padding.
std::optional<std::size_t> first_misplaced_byte(std::string_view text) {
  bool padded = false;
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    const char c = text[offset];
    if (c == '=' && offset + 2 >= text.size()) {
      padded = true;
      continue;
    }
    if (padded || kAlphabet.find(c) == std::string_view::npos) return offset;
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid base64: the length is not a multiple of four");
  std::string out(text.size() / 4 * 3, '\0');
  // libsodium 1.0.18 (Debian 12) takes every byte above 0x7F for '/', so such
  // a text never reaches it.
  const bool outside_ascii =
      std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  std::size_t length = 0;
  // Without an end pointer libsodium refuses any byte it does not take.
  if (!outside_ascii &&
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0) {
    out.resize(length);
    return out;
  }
  // libsodium says only that it refused; the message names why. Padding that
  // hides bits which are not zero is refused so that no two texts decode to
  // the same bytes.
  if (auto offset = first_misplaced_byte(text)) {
    return fail(invalid_byte_text(static_cast<unsigned char>(text[*offset]), *offset));
  }
  return fail("invalid base64: the last symbol carries bits beyond the data");
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t bits = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    std::size_t n = bytes.size() - i;
    if (n > 1) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (n > 2) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
    out.push_back(kAlphabet[(bits >> 18) & 63]);
    out.push_back(kAlphabet[(bits >> 12) & 63]);
    out.push_back(n > 1 ? kAlphabet[(bits >> 6) & 63] : '=');
    out.push_back(n > 2 ? kAlphabet[bits & 63] : '=');
  }
  return out;
}

}  // namespace corvelle::updater
