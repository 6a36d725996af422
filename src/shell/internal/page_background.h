#pragma once
// The colour the page's background starts from (the first stop of the body's
// gradient in ui/src/styles.css). Both web views paint it beneath the page,
// so the window is dark from its first frame instead of flashing light grey
// until the page has loaded and painted.
#include <cstdint>

namespace corvelle::shell {

struct OpaqueColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr OpaqueColour kPageBackground{0x05, 0x0c, 0x18};

}  // namespace corvelle::shell
