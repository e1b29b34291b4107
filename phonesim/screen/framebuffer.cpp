/*
 * Paints boxes clipped to the screen and writes the screen as a zoomed PNG, refusing pictures over
 * a pixel limit.
 */
#include "framebuffer.h"

#include "png_file.h"

namespace phonesim {

void Framebuffer::fill(const Box& box, Rgba c) {
  if (c.a == 0) return;
  const Box b = box.intersect(bounds());
  for (int64_t y = b.y1; y <= b.y2; ++y)
    for (int64_t x = b.x1; x <= b.x2; ++x) image_.at(uint32_t(x), uint32_t(y)) = {c.r, c.g, c.b, 255};
}

Status Framebuffer::save_png(const std::string& path, uint32_t zoom) const {
  // Counted in 64 bits: a 240x320 screen at zoom 30 is 69,120,000 pixels, above the 67,108,864
  // limit, so it is refused.
  const uint64_t pixels = uint64_t(width()) * height() * zoom * zoom;
  if (pixels > kMaxSavedPixels)
    return Error{"a " + std::to_string(width() * uint64_t(zoom)) + "x" + std::to_string(height() * uint64_t(zoom)) +
                 " picture is more than " + std::to_string(kMaxSavedPixels) + " pixels"};
  return write_png(path, zoomed(image_, zoom));
}

}  // namespace phonesim
