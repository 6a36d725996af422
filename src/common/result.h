#pragma once
// Every operation that can fail returns Result<T>. The error is the exact text
// that reaches the page, so it is never decorated on the way up. A result
// cannot be dropped unseen: where a failure may be ignored, the call says so
// with (void) and a comment saying why.
#include <string>
#include <tl/expected.hpp>
#include <type_traits>
#include <utility>

namespace corvelle {

template <class T>
class [[nodiscard]] Result : public tl::expected<T, std::string> {
 public:
  using Base = tl::expected<T, std::string>;
  using Base::Base;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}

  // One comparison of two results, where the base's templates would tie.
  friend bool operator==(const Result& a, const Result& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

using Status = Result<void>;

inline tl::unexpected<std::string> fail(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

namespace detail {
template <class T>
T take_value(Result<T>&& result) {
  return std::move(*result);
}
inline void take_value(Status&&) {}
}  // namespace detail

}  // namespace corvelle

// Passes a failure straight up to the caller, or gives the value, so that a
// chain of steps reads as the steps. A GNU statement expression, which GCC
// and clang both understand; Ladybird's TRY works the same way.
#define TRY(expression)                                                        \
  ({                                                                           \
    auto _try_result = (expression);                                           \
    if (!_try_result) return ::corvelle::fail(std::move(_try_result).error()); \
    ::corvelle::detail::take_value(std::move(_try_result));                    \
  })
