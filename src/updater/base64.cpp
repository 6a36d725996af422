#include "updater/base64.h"

#include <array>
#include <cstdint>

namespace corvelle::updater {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr auto kTable = make_table();

std::string invalid_byte_text(unsigned char byte, std::size_t offset) {
  return "invalid base64: unexpected byte " + std::to_string(byte) + " at offset " + std::to_string(offset);
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid base64: the length is not a multiple of four");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t block = 0; block < text.size(); block += 4) {
    bool last_block = block + 4 == text.size();
    std::uint32_t bits = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      auto byte = static_cast<unsigned char>(text[block + i]);
      if (byte == '=' && last_block && i >= 2) {
        ++padding;
        bits <<= 6;
        continue;
      }
      int value = kTable[byte];
      if (value < 0 || padding > 0) return fail(invalid_byte_text(byte, block + i));
      bits = (bits << 6) | static_cast<std::uint32_t>(value);
    }
    // Bits hidden under the padding must be zero, or two texts would decode
    // to the same bytes.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0))
      return fail("invalid base64: the last symbol carries bits beyond the data");
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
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
