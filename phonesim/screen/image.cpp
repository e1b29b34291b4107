/*
 * Scales an image up by a whole-number factor for screenshots.
 */
#include "image.h"

namespace phonesim {

RgbaImage zoomed(const RgbaImage& image, uint32_t zoom) {
  // Zoom 0 or 1 returns an unscaled copy.
  if (zoom <= 1) return image;
  RgbaImage out(image.width * zoom, image.height * zoom);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) out.at(x, y) = image.at(x / zoom, y / zoom);
  return out;
}

}  // namespace phonesim
