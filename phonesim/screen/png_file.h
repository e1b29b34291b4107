// PNG files through libpng, always as 8-bit RGBA whatever the file holds (palette, grey,
// 16-bit and files without alpha are converted on reading).
#pragma once

#include <cstdint>
#include <string>

#include "framebuffer.h"
#include "image.h"
#include "result.h"

namespace phonesim {

// How large a picture a reader takes. The header is read first and a picture beyond these is
// refused before a pixel is decoded: a few kilobytes of PNG can declare 16384x16384 pixels,
// a gigabyte of RGBA.
struct PngBounds {
  uint32_t max_width = 0, max_height = 0;
  uint64_t max_pixels = 0;
  const char* what = "";  // "a screenshot": what a larger file could not be
};

// Nothing the kit writes is larger than its largest screenshot, so nothing it reads need be.
inline constexpr PngBounds kScreenshotBounds{UINT32_MAX, UINT32_MAX, Framebuffer::kMaxSavedPixels, "a screenshot"};

Result<RgbaImage> read_png(const std::string& path, const PngBounds& bounds = kScreenshotBounds);
Status write_png(const std::string& path, const RgbaImage& image);

}  // namespace phonesim
