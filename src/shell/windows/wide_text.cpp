/*
 * Converts text between UTF-8 and UTF-16 through the Windows API, calling it twice each way: first
 * without a buffer to measure, then to fill a string of exactly that length.
 */
#include "shell/windows/wide_text.h"

#include <windows.h>

namespace corvelle::shell {

std::wstring wide_from_utf8(std::string_view text) {
  // The API fails on a zero length, so empty text returns before it.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  }
  return utf8;
}

}  // namespace corvelle::shell
