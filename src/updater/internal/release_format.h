#pragma once
// What a downloaded release is, told from its leading bytes.
#include <cstddef>
#include <span>

namespace corvelle::updater {

enum class ReleaseFormat {
  Zip,   // 50 4B 03 04 / 05 06 / 07 08, or the spanned marker 50 4B 30 30 50 4B 03 04
  Nsis,  // 4D 5A: a Windows executable, taken as an NSIS installer
  Msi,   // D0 CF 11 E0 A1 B1 1A E1: a compound document, taken as an MSI package
  Elf,   // 7F 45 4C 46: a Linux executable, the launcher itself
  Unknown,
};

ReleaseFormat detect_release_format(std::span<const std::byte> bytes);

}  // namespace corvelle::updater
