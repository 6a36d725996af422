#pragma once
// The window icon, drawn in code so the executable needs no image file: a
// white play triangle on a teal disc, transparent outside the disc.
#include <cstdint>
#include <vector>

namespace corvelle::shell {

inline constexpr int kAppIconSize = 128;

// kAppIconSize x kAppIconSize pixels, 8-bit RGBA, rows top to bottom,
// colour not premultiplied.
std::vector<std::uint8_t> render_app_icon_rgba();

}  // namespace corvelle::shell
