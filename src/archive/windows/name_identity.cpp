#include "archive/internal/name_identity.h"

#include <windows.h>

#include "archive/entry_names.h"
#include "platform/windows/wide_text.h"

namespace corvelle::archive {

// Win32 drops a name's trailing dots and spaces before the file system sees
// it, and NTFS compares names without letter case by upper-casing each UTF-16
// unit with a fixed table, which the invariant locale's mapping follows. A
// component made only of dots and spaces is left whole: it is not stripped
// into its folder's own name.
std::string component_identity(std::string_view component) {
  std::string_view kept = component;
  while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.remove_suffix(1);
  if (kept.empty()) kept = component;
  const std::wstring wide = platform::wide_from_utf8(kept);
  const int length = static_cast<int>(wide.size());
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, nullptr, 0,
                                 nullptr, nullptr, 0);
  if (size <= 0) return platform::utf8_from_wide(wide);
  std::wstring upper(static_cast<std::size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), size, nullptr,
                nullptr, 0);
  return platform::utf8_from_wide(upper);
}

bool platform_alters_name(std::string_view name) { return windows_alters_name(name); }

}  // namespace corvelle::archive
