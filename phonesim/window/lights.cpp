/*
 * Maps a light level to thousandths of brightness and scales a picture's colour channels by it,
 * leaving alpha alone.
 */
#include "lights.h"

#include <algorithm>

namespace phonesim::window {

// Integer division truncates: level 80 gives 820, and level 33 gives 100 + 29700/100 = 397.
uint32_t brightness_permille(uint32_t level) { return 100 + 900 * std::min(level, kFullLevel) / kFullLevel; }

void dim(RgbaImage& picture, const Rect& area, uint32_t permille) {
  // At 1000 or more the picture stays exactly as it is. The area is clipped with 64-bit sums so
  // that a wide rectangle cannot overflow.
  if (permille >= 1000) return;
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int x1 = std::min<int64_t>(int64_t(area.x) + area.w, picture.width);
  const int y1 = std::min<int64_t>(int64_t(area.y) + area.h, picture.height);
  // Adding 500 rounds to the nearest value instead of down.
  auto scale = [permille](uint8_t c) { return uint8_t((c * permille + 500) / 1000); };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgba& p = picture.pixels[size_t(y) * picture.width + size_t(x)];
      p.r = scale(p.r);
      p.g = scale(p.g);
      p.b = scale(p.b);
    }
}

}  // namespace phonesim::window
