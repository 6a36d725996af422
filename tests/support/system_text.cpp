/*
 * Maps an OsError to the running platform's own error number and passes it to the launcher's
 * system_error_text for the wording.
 */
#include "support/system_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "platform/system_error.h"

namespace corvelle::testing {

int native_error_code(OsError error) {
  switch (error) {
#ifdef _WIN32
    case OsError::FileNotFound:
      return ERROR_FILE_NOT_FOUND;
    case OsError::PathNotFound:
      return ERROR_PATH_NOT_FOUND;
    case OsError::AccessDenied:
      return ERROR_ACCESS_DENIED;
    // Same number as AccessDenied, so on Windows the two share one text; in the other branch
    // FileNotFound and PathNotFound share one.
    case OsError::IsAFolder:
      return ERROR_ACCESS_DENIED;
    case OsError::NotAFolder:
      return ERROR_DIRECTORY;
    case OsError::InvalidArgument:
      return ERROR_INVALID_PARAMETER;
#else
    case OsError::FileNotFound:
      return ENOENT;
    case OsError::PathNotFound:
      return ENOENT;
    case OsError::AccessDenied:
      return EACCES;
    case OsError::IsAFolder:
      return EISDIR;
    case OsError::NotAFolder:
      return ENOTDIR;
    case OsError::InvalidArgument:
      return EINVAL;
#endif
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return 0;
}

std::string os_error_text(OsError error) { return platform::system_error_text(native_error_code(error)); }

}  // namespace corvelle::testing
