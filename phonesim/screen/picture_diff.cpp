/*
 * Walks the union of both pictures' areas row by row. It counts pixels that either picture lacks
 * or that are unequal, and records the first of them. It also builds a marked picture, which is
 * kept only when something differs.
 */
#include "picture_diff.h"

#include <algorithm>

namespace phonesim {

namespace {

bool inside(const RgbaImage& image, uint32_t x, uint32_t y) { return x < image.width && y < image.height; }

}  // namespace

PictureDiff compare_pictures(const RgbaImage& expected, const RgbaImage& actual) {
  PictureDiff d;
  const uint32_t width = std::max(expected.width, actual.width);
  const uint32_t height = std::max(expected.height, actual.height);
  // The background is opaque black, and the loop overwrites every pixel.
  RgbaImage marked(width, height, {0, 0, 0, 255});
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const bool in_expected = inside(expected, x, y), in_actual = inside(actual, x, y);
      const bool same = in_expected && in_actual && expected.at(x, y) == actual.at(x, y);
      if (!same) {
        // The post-increment tests the count as it was before this pixel, so only the first
        // differing pixel sets first_x and first_y.
        if (d.differing++ == 0) d.first_x = x, d.first_y = y;
        marked.at(x, y) = {255, 0, 0, 255};
        continue;
      }
      // Faded so that the red stands out while the layout stays readable.
      const Rgba c = expected.at(x, y);
      // The weights sum to 100, so the result stays in 0..255, and 128 + grey / 2 lands in
      // 128..255: white gives 255 and black gives 128.
      const uint8_t grey = uint8_t((c.r * 30 + c.g * 59 + c.b * 11) / 100);
      const uint8_t faded = uint8_t(128 + grey / 2);
      marked.at(x, y) = {faded, faded, faded, 255};
    }
  // Otherwise marked stays empty, which callers read as equality.
  if (d.differing) d.marked = std::move(marked);
  return d;
}

std::string describe_pixel(const RgbaImage& image, uint32_t x, uint32_t y) {
  if (!inside(image, x, y)) return "(none)";
  const Rgba c = image.at(x, y);
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + ")";
}

}  // namespace phonesim
