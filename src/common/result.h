#pragma once
// Every operation that can fail returns Result<T>. The error is the exact text
// that reaches the page, so it is never decorated on the way up.
#include <string>
#include <tl/expected.hpp>

namespace corvelle {

template <class T>
using Result = tl::expected<T, std::string>;

using Status = Result<void>;

inline tl::unexpected<std::string> fail(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

}  // namespace corvelle
