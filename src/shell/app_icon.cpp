/*
 * Draws a white triangle on a teal disc into RGBA bytes, row by row from the top left. Each pixel
 * is tested at a grid of sample points, first against the disc and then the triangle, and the two
 * hit counts set colour and alpha separately, so the rim fades through alpha without darkening.
 */
#include "shell/internal/app_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvelle::shell {
namespace {

constexpr std::array<std::uint8_t, 3> kTeal{0x0f, 0x9d, 0x94};
constexpr std::array<std::uint8_t, 3> kWhite{0xff, 0xff, 0xff};
// Samples per pixel along each axis; smooths the disc's and triangle's edges.
constexpr int kSupersample = 4;

struct Point {
  double x;
  double y;
};

// Cross product: its sign tells on which side of the line from a to b the point p lies, and zero
// means on the line.
double edge(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

bool inside_triangle(Point p) {
  // Pointing right, shifted a little right of centre so it looks centred.
  const double s = kAppIconSize;
  const Point a{0.38 * s, 0.28 * s};
  const Point b{0.76 * s, 0.50 * s};
  const Point c{0.38 * s, 0.72 * s};
  const double d1 = edge(a, b, p);
  const double d2 = edge(b, c, p);
  const double d3 = edge(c, a, p);
  // Accepting either sign keeps the test independent of the order of the corners.
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

bool inside_disc(Point p) {
  const double centre = kAppIconSize / 2.0;
  const double radius = kAppIconSize / 2.0 - 2.0;
  return std::hypot(p.x - centre, p.y - centre) <= radius;
}

}  // namespace

std::vector<std::uint8_t> render_app_icon_rgba() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kAppIconSize) * kAppIconSize * 4, 0);
  for (int y = 0; y < kAppIconSize; ++y) {
    for (int x = 0; x < kAppIconSize; ++x) {
      int disc_hits = 0;
      int triangle_hits = 0;
      for (int sy = 0; sy < kSupersample; ++sy) {
        for (int sx = 0; sx < kSupersample; ++sx) {
          // Samples sit at the centres of the sub-cells: 0.125, 0.375, 0.625 and 0.875 into the
          // pixel.
          const Point p{x + (sx + 0.5) / kSupersample, y + (sy + 0.5) / kSupersample};
          if (!inside_disc(p)) continue;
          ++disc_hits;
          if (inside_triangle(p)) ++triangle_hits;
        }
      }
      // The pixel stays transparent zeros, and the division below never meets a zero.
      if (disc_hits == 0) continue;
      // Colour: the triangle's share of the covered samples; alpha: the disc's coverage.
      const double white = static_cast<double>(triangle_hits) / disc_hits;
      std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * kAppIconSize + x) * 4];
      for (int channel = 0; channel < 3; ++channel) {
        // With 4 triangle hits among 16 disc hits, red is 15 * 0.75 + 255 * 0.25 = 75.
        out[channel] =
            static_cast<std::uint8_t>(std::lround(kTeal[channel] * (1.0 - white) + kWhite[channel] * white));
      }
      out[3] = static_cast<std::uint8_t>(std::lround(255.0 * disc_hits / (kSupersample * kSupersample)));
    }
  }
  return pixels;
}

}  // namespace corvelle::shell
