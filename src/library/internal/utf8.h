#pragma once
#include <string>
#include <string_view>

namespace corvelle::library {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The text with every ill-formed part replaced by U+FFFD, one for each
// maximal part that could begin a sequence (as Unicode recommends, and as
// Python's "replace" and Rust's lossy conversion do).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace corvelle::library
