#pragma once
// How this platform's file system tells one name component from another:
// one implementation per platform (posix/, windows/).
#include <string>
#include <string_view>

namespace corvelle::archive {

// Equal for two components exactly when the file system takes them for the
// same name. Never called with an empty component or ".".
std::string component_identity(std::string_view component);

}  // namespace corvelle::archive
