// The screen's pixels and the clipped painting every drawing service goes through. Boxes hold
// inclusive 64-bit coordinates so that guest values far outside the screen can be clipped
// without overflow, and every loop runs over the clipped box only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "image.h"
#include "result.h"

namespace phonesim {

struct Box {
  int64_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive; x1 > x2 or y1 > y2 is empty
  bool empty() const { return x1 > x2 || y1 > y2; }
  Box intersect(const Box& o) const {
    return {std::max(x1, o.x1), std::max(y1, o.y1), std::min(x2, o.x2), std::min(y2, o.y2)};
  }
};

class Framebuffer {
 public:
  static constexpr Rgba kStartColour{0, 0, 0, 255};  // the screen before anything is drawn
  // A saved picture, zoom included, has at most this many pixels (256 MiB of RGBA).
  static constexpr uint64_t kMaxSavedPixels = 64ull << 20;

  Framebuffer(uint32_t width, uint32_t height) : image_(width, height, kStartColour) {}

  uint32_t width() const { return image_.width; }
  uint32_t height() const { return image_.height; }
  Box bounds() const { return {0, 0, int64_t(width()) - 1, int64_t(height()) - 1}; }
  const RgbaImage& image() const { return image_; }
  Rgba pixel(uint32_t x, uint32_t y) const { return image_.at(x, y); }

  // Paints one pixel if it lies on the screen and the colour paints (alpha not 0).
  void paint(int64_t x, int64_t y, Rgba c) {
    if (c.a == 0 || x < 0 || y < 0 || x >= int64_t(width()) || y >= int64_t(height())) return;
    image_.at(uint32_t(x), uint32_t(y)) = {c.r, c.g, c.b, 255};
  }
  // Fills the part of the box that lies on the screen.
  void fill(const Box& box, Rgba c);

  // The screen as a PNG file, each pixel zoom x zoom times.
  Status save_png(const std::string& path, uint32_t zoom = 1) const;

 private:
  RgbaImage image_;
};

}  // namespace phonesim
