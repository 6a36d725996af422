#include "installer/name_identity.h"

namespace corvelle::installer {

// POSIX file systems compare names byte for byte.
std::string component_identity(std::string_view component) { return std::string(component); }

}  // namespace corvelle::installer
