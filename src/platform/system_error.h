#pragma once
#include <string>
#include <system_error>

namespace corvelle::platform {

// The operating system's message for an error code followed by " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int code);
std::string system_error_text(const std::error_code& error);

// The same for the calling thread's last error (errno / GetLastError()).
std::string last_system_error_text();

}  // namespace corvelle::platform
