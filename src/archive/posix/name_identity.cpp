#include "archive/internal/name_identity.h"

#include "archive/entry_names.h"

namespace corvelle::archive {

// POSIX file systems compare names byte for byte.
std::string component_identity(std::string_view component) { return std::string(component); }

// Every name is opened as written.
bool platform_alters_name(std::string_view) { return false; }

}  // namespace corvelle::archive
