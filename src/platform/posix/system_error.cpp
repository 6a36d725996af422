/*
 * Turns system error codes into readable text that also carries the number.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace corvelle::platform {

std::string system_error_text(int code) {
  // The GNU strerror_r returns the message, possibly not in `buffer`.
  char buffer[256];
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string system_error_text(const std::error_code& error) {
  // Only in these two categories is the value an errno number; elsewhere strerror_r would describe
  // an unrelated error.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return system_error_text(error.value());
  }
  return error.message();
}

// errno is read before the formatting calls can change it.
std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace corvelle::platform
