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
  return write_png(path, zoomed(image_, zoom));
}

}  // namespace phonesim
