#pragma once
// The program's text is UTF-8; Windows speaks UTF-16. Conversions at the
// boundary, replacing what cannot be converted rather than failing.
#include <string>
#include <string_view>

namespace corvelle::shell {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace corvelle::shell
