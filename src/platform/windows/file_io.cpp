/*
 * Reads a whole file into memory, and replaces a file by writing a temporary beside it, flushing
 * that and renaming it over the target. A failure before the rename leaves the old content in
 * place, and the temporary is then deleted. Errors come back as the system's text.
 */
#include "platform/file_io.h"

#include <windows.h>

#include <atomic>

#include "platform/system_error.h"
#include "platform/windows/retry_while_busy.h"

namespace corvelle::platform {

namespace {

// The same folder keeps the rename on one volume. Process id and counter keep names apart: in
// process 42 the first one for "a.json" is ".a.json.42.0.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() /
         (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
          std::to_wstring(counter.fetch_add(1)) + L".tmp");
}

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  // A file being replaced by another thread is briefly pending deletion.
  HANDLE file = INVALID_HANDLE_VALUE;
  retry_while_busy([&] {
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  if (file == INVALID_HANDLE_VALUE) return fail(last_system_error_text());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      // Taken before CloseHandle, which may change the last error.
      const std::string text = last_system_error_text();
      CloseHandle(file);
      return fail(text);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes) {
  const auto temporary = temporary_sibling(target);
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_system_error_text());
  // Call it only once the handle is closed: the file is opened without sharing, so deleting it
  // earlier would fail.
  auto abandon = [&](std::string text) {
    DeleteFileW(temporary.c_str());
    return fail(std::move(text));
  };
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile counts in a DWORD, so a piece is at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      const std::string text = last_system_error_text();
      CloseHandle(file);
      return abandon(text);
    }
    bytes.remove_prefix(written);
  }
  // Flushed before the rename, or the target's name could reach the disk ahead of its data.
  if (!FlushFileBuffers(file)) {
    const std::string text = last_system_error_text();
    CloseHandle(file);
    return abandon(text);
  }
  CloseHandle(file);
  // A reader's open handle on the target refuses the replacement until it closes.
  if (!retry_while_busy([&] {
        return MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    return abandon(last_system_error_text());
  }
  return {};
}

}  // namespace corvelle::platform
