/*
 * Renders the app icon in memory and checks the buffer's size and a few sampled pixels, which pins
 * its shape and colours without a reference image. The samples go through a helper that assumes
 * rows of kAppIconSize pixels.
 */
#include "shell/internal/app_icon.h"

#include <gtest/gtest.h>

namespace corvelle::shell {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
  // Row first, then column, four bytes a pixel: with a width of 128, (64, 64) starts at (64 * 128
  // + 64) * 4 = 33024.
  const std::size_t at = (static_cast<std::size_t>(y) * kAppIconSize + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

TEST(AppIcon, IsA128SquareRgbaImage) { EXPECT_EQ(render_app_icon_rgba().size(), 65536u); }

TEST(AppIcon, WhiteTriangleOnTealDiscTransparentOutside) {
  const auto pixels = render_app_icon_rgba();
  for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}, {5, 5}}) {
    EXPECT_EQ(pixel(pixels, x, y).a, 0) << x << "," << y;
  }
  const Rgba centre = pixel(pixels, 64, 64);
  EXPECT_EQ(centre.a, 255);
  EXPECT_GT(std::min({centre.r, centre.g, centre.b}), 240);

  // Left of the triangle, still on the disc: teal (green and blue well above red).
  const Rgba disc = pixel(pixels, 20, 64);
  EXPECT_EQ(disc.a, 255);
  EXPECT_LT(disc.r, 60);
  EXPECT_GT(disc.g, 120);
  EXPECT_GT(disc.b, 120);
}

}  // namespace
}  // namespace corvelle::shell
