// PNG files through libpng, always as 8-bit RGBA whatever the file holds (palette, grey,
// 16-bit and files without alpha are converted on reading).
#pragma once

#include <string>

#include "image.h"
#include "result.h"

namespace phonesim {

Result<RgbaImage> read_png(const std::string& path);
Status write_png(const std::string& path, const RgbaImage& image);

}  // namespace phonesim
