#include "png_file.h"

#include <png.h>

#include <cstring>

namespace phonesim {

namespace {
// A PNG larger than this is not a phone picture or screenshot; refusing it keeps a hostile
// header from asking for gigabytes.
constexpr uint32_t kMaxSide = 16384;
}

Result<RgbaImage> read_png(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return Error{"cannot read the PNG file " + path + ": " + png.message};
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    return Error{"the PNG file " + path + " is " + std::to_string(png.width) + "x" +
                 std::to_string(png.height) + " pixels, outside 1 to " + std::to_string(kMaxSide)};
  }
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image(png.width, png.height);
  static_assert(sizeof(Rgba) == 4);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    const std::string why = png.message;
    png_image_free(&png);
    return Error{"cannot decode the PNG file " + path + ": " + why};
  }
  return image;
}

Status write_png(const std::string& path, const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return Error{"cannot write an empty picture to " + path};
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
    return Error{"cannot write the PNG file " + path + ": " + png.message};
  return {};
}

}  // namespace phonesim
