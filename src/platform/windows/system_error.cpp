#include "platform/system_error.h"

#include <windows.h>

#include <cerrno>
#include <optional>

namespace corvelle::platform {

namespace {

std::string utf8_from_wide(const wchar_t* text, int length) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// libstdc++'s std::filesystem reports some failures as errno values (a file
// in the way of a folder, say). They are given the Windows code that stands
// for the same failure, so every error text reads as the system writes it.
std::optional<DWORD> windows_code_for(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) {
    // FormatMessage ends its text with "\r\n"; the error text does not.
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
    message = utf8_from_wide(buffer, static_cast<int>(length));
  }
  LocalFree(buffer);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

std::string system_error_text(const std::error_code& error) {
  if (error.category() == std::system_category()) return system_error_text(error.value());
  if (error.category() == std::generic_category()) {
    if (const auto code = windows_code_for(error.value())) return system_error_text(static_cast<int>(*code));
  }
  return error.message();
}

std::string last_system_error_text() { return system_error_text(static_cast<int>(GetLastError())); }

}  // namespace corvelle::platform
