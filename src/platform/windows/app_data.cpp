#include "platform/app_data.h"

// windows.h must come first: shlobj.h depends on its declarations.
#include <windows.h>
// clang-format off
#include <shlobj.h>
// clang-format on

namespace corvelle::platform {

Result<std::filesystem::path> local_app_data_folder() {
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
