// Pixel-by-pixel comparison of two pictures, and a picture of where they differ for a person
// to look at: the expected picture faded to grey, each differing pixel in red. Pictures of
// different sizes are compared over the larger width and height; a pixel that only one of them
// has differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image.h"

namespace phonesim {

struct PictureDiff {
  size_t differing = 0;      // 0: the pictures are equal
  uint32_t first_x = 0, first_y = 0;  // the first differing pixel, row by row
  RgbaImage marked;          // the difference picture; empty when nothing differs
};

PictureDiff compare_pictures(const RgbaImage& expected, const RgbaImage& actual);

// "(r,g,b,a)", or "(none)" outside the picture, for reports of a differing pixel.
std::string describe_pixel(const RgbaImage& image, uint32_t x, uint32_t y);

}  // namespace phonesim
