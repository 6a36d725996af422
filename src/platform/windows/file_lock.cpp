#include "platform/file_lock.h"

#include <windows.h>

#include "platform/system_error.h"

namespace corvelle::platform {

Result<FileLock> FileLock::acquire_exclusive(const std::filesystem::path& lock_file) {
  HANDLE file =
      CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_system_error_text());
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    const std::string text = last_system_error_text();
    CloseHandle(file);
    return fail(text);
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

FileLock::~FileLock() {
  if (m_handle == kNoHandle) return;
  // Closing the handle alone frees the lock only "when the system has the
  // resources", so the next writer could wait; unlock first.
  HANDLE file = reinterpret_cast<HANDLE>(m_handle);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
}

}  // namespace corvelle::platform
