#pragma once
// The texts the operating system gives for common failures, asked from it at
// run time (strerror / FormatMessageW through the launcher's own
// system_error_text), so tests expect what this system says: Wine's texts
// differ from Windows', and both from glibc's.
#include <string>

namespace corvelle::testing {

enum class OsError {
  FileNotFound,     // ENOENT / ERROR_FILE_NOT_FOUND
  PathNotFound,     // ENOENT / ERROR_PATH_NOT_FOUND (a folder above is missing)
  AccessDenied,     // EACCES / ERROR_ACCESS_DENIED
  IsAFolder,        // EISDIR / ERROR_ACCESS_DENIED (Windows opens no folder as a file)
  NotAFolder,       // ENOTDIR / ERROR_DIRECTORY
  InvalidArgument,  // EINVAL / ERROR_INVALID_PARAMETER
};

int native_error_code(OsError error);

// e.g. "No such file or directory (os error 2)" on Linux.
std::string os_error_text(OsError error);

}  // namespace corvelle::testing
