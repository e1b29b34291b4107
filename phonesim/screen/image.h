// Pictures held on the host: the screen's pixels, PNG files and decoded 0x88 pictures all pass
// through this one RGBA type, so comparing two of them is comparing two vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonesim {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<Rgba> pixels;  // rows top to bottom, width pixels each

  RgbaImage() = default;
  RgbaImage(uint32_t w, uint32_t h, Rgba fill = {}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  const Rgba& at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  bool operator==(const RgbaImage&) const = default;
};

// Each pixel repeated zoom x zoom times (nearest neighbour), for screenshots a person can read.
RgbaImage zoomed(const RgbaImage& image, uint32_t zoom);

}  // namespace phonesim
