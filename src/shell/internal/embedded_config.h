#pragma once
// The texts of config/shell.json (with the build settings filled in) and of
// the launcher capability, as the build compiled them in.
#include <string_view>

namespace corvelle::shell {

std::string_view embedded_shell_config_json();
std::string_view embedded_capability_json();

}  // namespace corvelle::shell
