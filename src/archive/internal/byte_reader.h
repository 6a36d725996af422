#pragma once
// Little-endian field reader over one record. Reading past the end yields
// zeros and marks the reader failed, so a record is checked once, after its
// fields are read, instead of before each one.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvelle::archive {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

  bool ok() const { return m_ok; }
  std::size_t position() const { return m_position; }
  std::size_t remaining() const { return m_bytes.size() - m_position; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take_le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take_le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take_le(4)); }
  std::uint64_t u64() { return take_le(8); }

  std::span<const std::byte> bytes(std::size_t count) {
    if (count > remaining()) {
      m_ok = false;
      m_position = m_bytes.size();
      return {};
    }
    const auto out = m_bytes.subspan(m_position, count);
    m_position += count;
    return out;
  }

  std::string_view text(std::size_t count) {
    const auto raw = bytes(count);
    return {reinterpret_cast<const char*>(raw.data()), raw.size()};
  }

 private:
  std::uint64_t take_le(std::size_t count) {
    const auto raw = bytes(count);
    std::uint64_t value = 0;
    for (std::size_t i = raw.size(); i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(raw[i]);
    return value;
  }

  std::span<const std::byte> m_bytes;
  std::size_t m_position = 0;
  bool m_ok = true;
};

}  // namespace corvelle::archive
