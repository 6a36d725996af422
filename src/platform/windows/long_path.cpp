#include "platform/windows/long_path.h"

#include <windows.h>

#include <string_view>

namespace corvelle::platform {

std::wstring extended_length_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.starts_with(LR"(\\?\)")) return given;
  // GetFullPathNameW turns "/" into "\" and settles "." and ".." by text,
  // as the extended form requires (the system passes it on unchanged).
  const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  // "C:\" keeps its separator; any other path ends without one.
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.starts_with(LR"(\\.\)")) return full;
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

std::wstring long_form(const std::filesystem::path& path) {
  std::wstring text = extended_length_path(path);
  return text.empty() ? path.native() : text;
}

}  // namespace corvelle::platform
