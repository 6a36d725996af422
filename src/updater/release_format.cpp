/*
 * Names the format of a release from its leading bytes alone. The rest is not examined, so a match
 * does not show that the file is complete.
 */
#include "updater/internal/release_format.h"

#include <cstdint>
#include <initializer_list>

namespace corvelle::updater {
namespace {

bool starts_with(std::span<const std::byte> bytes, std::initializer_list<std::uint8_t> prefix) {
  // Input shorter than the prefix, even empty input, is no match; this also keeps the indexing
  // below in range.
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : prefix)
    if (bytes[i++] != std::byte{b}) return false;
  return true;
}

}  // namespace

ReleaseFormat detect_release_format(std::span<const std::byte> bytes) {
  // The formats' prefixes differ in their first byte, so the order of these tests does not affect
  // the result.
  if (starts_with(bytes, {0x50, 0x4B, 0x03, 0x04}) || starts_with(bytes, {0x50, 0x4B, 0x05, 0x06}) ||
      starts_with(bytes, {0x50, 0x4B, 0x07, 0x08}) ||
      starts_with(bytes, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
    return ReleaseFormat::Zip;
  if (starts_with(bytes, {0x4D, 0x5A})) return ReleaseFormat::Nsis;
  if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return ReleaseFormat::Msi;
  if (starts_with(bytes, {0x7F, 0x45, 0x4C, 0x46})) return ReleaseFormat::Elf;
  return ReleaseFormat::Unknown;
}

}  // namespace corvelle::updater
