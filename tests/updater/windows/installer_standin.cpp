// Stands in for the launcher's installer (and for msiexec.exe): records the
// command line it was started with, and whether the launcher had already
// cleaned up by then, to the file named by CORVELLE_STANDIN_RECORD.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain() {
  const wchar_t* record = _wgetenv(L"CORVELLE_STANDIN_RECORD");
  if (record == nullptr) return 2;
  const wchar_t* marker = _wgetenv(L"CORVELLE_STANDIN_CLEANUP_MARKER");
  const bool cleaned_up = marker != nullptr && GetFileAttributesW(marker) != INVALID_FILE_ATTRIBUTES;
  const std::wstring text =
      std::wstring(cleaned_up ? L"cleaned-up-before\n" : L"not-cleaned-up\n") + GetCommandLineW() + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  // Written aside and renamed, so the test never reads half a record.
  const std::wstring partial = std::wstring(record) + L".partial";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (out == nullptr) return 3;
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fclose(out);
  MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING);
  return 0;
}
