#pragma once
#include <string>
#include <string_view>

namespace corvelle::archive {

// Names without the UTF-8 flag are code page 437 by the ZIP convention.
std::string cp437_to_utf8(std::string_view bytes);

// Names that claim UTF-8 are kept as they are, except that each byte that is
// not part of a well-formed sequence becomes U+FFFD: the name goes on into
// JSON and file paths, where broken sequences are refused or misread.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace corvelle::archive
