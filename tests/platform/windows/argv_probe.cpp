// A program for the process tests: writes the arguments it received (as its
// C runtime split them) and its working directory, one per line in UTF-8,
// to the file named by CORVELLE_PROBE_RECORD, appending a line "end".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* record = _wgetenv(L"CORVELLE_PROBE_RECORD");
  if (record == nullptr) return 2;
  std::string text;
  for (int i = 1; i < argc; ++i) text += "arg:" + utf8(argv[i]) + "\n";
  wchar_t folder[4096];
  GetCurrentDirectoryW(4096, folder);
  text += "cwd:" + utf8(folder) + "\nend\n";
  // Written aside and renamed, so the test never reads half a record.
  const std::wstring partial = std::wstring(record) + L".partial";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (out == nullptr) return 3;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING);
  return 0;
}
