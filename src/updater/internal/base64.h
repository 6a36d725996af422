#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding required), as the update
// document and the build settings carry signatures and keys.
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvelle::updater {

Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace corvelle::updater
