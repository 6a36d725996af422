#include "platform/app_data.h"

// windows.h must come first: shlobj.h depends on its declarations.
#include <windows.h>
// clang-format off
#include <shlobj.h>
// clang-format on

#include <string>

namespace corvelle::platform {

namespace {

// Read as UTF-16, so that a folder name outside the ANSI code page survives.
std::wstring wide_env(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Result<std::filesystem::path> local_app_data_folder() {
  const std::wstring data_dir = wide_env(L"CORVELLE_DATA_DIR");
  if (!data_dir.empty()) {
    std::filesystem::path folder(data_dir);
    // "\games" or "C:games" depend on the current drive or folder.
    if (!folder.is_absolute()) return fail(kDataFolderOverrideNotAbsolute + utf8_text(folder));
    return folder;
  }
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  // The buffer is ours to free whether or not the call succeeded.
  struct Freer {
    PWSTR p;
    ~Freer() { CoTaskMemFree(p); }
  } freer{raw};
  if (FAILED(hr) || raw == nullptr) return fail(kLocalAppDataNotFound);
  return std::filesystem::path(raw);
}

}  // namespace corvelle::platform
