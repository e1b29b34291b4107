/*
 * Reads and writes PNG files through libpng's simplified png_image interface. Reading first opens
 * only the header and checks the declared size against PngBounds. It then decodes straight into an
 * RgbaImage's pixel buffer. Writing opens the target through open_for_writing and streams the
 * pixels into that FILE.
 */
#include "png_file.h"

#include <png.h>

#include <cstring>

#include "write_file.h"

namespace phonesim {

namespace {

std::string size_text(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string bounds_text(const PngBounds& b) {
  // When both sides are unbounded only the pixel count limits, so the message names that count
  // instead of a width and height.
  if (b.max_width == UINT32_MAX && b.max_height == UINT32_MAX) return std::to_string(b.max_pixels) + " pixels";
  return size_text(b.max_width, b.max_height);
}

}  // namespace

Result<RgbaImage> read_png(const std::string& path, const PngBounds& bounds) {
  png_image png;
  // png_image has to start zeroed, with its version set, before any begin call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return Error{"cannot read the PNG file " + path + ": " + png.message};
  // The product is taken in 64 bits so that, for example, 65536x65536 cannot wrap in 32 bits.
  if (png.width > bounds.max_width || png.height > bounds.max_height ||
      uint64_t(png.width) * png.height > bounds.max_pixels) {
    // After a successful begin, libpng holds state that this early return must free.
    png_image_free(&png);
    return Error{"the PNG file " + path + " is " + size_text(png.width, png.height) + " pixels, more than " +
                 bounds.what + " can be (" + bounds_text(bounds) + ")"};
  }
  // Asking for RGBA makes libpng convert palette, grey, 16-bit and alpha-less files on the way in.
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image(png.width, png.height);
  static_assert(sizeof(Rgba) == 4);
  // A row stride of 0 means packed rows of width * 4 bytes, which is what the static_assert
  // guarantees for Rgba.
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
  // Never through a symbolic link: a picture lands where its path says, or nowhere.
  Result<HostFile> file = open_for_writing(path);
  if (!file) return Error{file.error()};
  if (!png_image_write_to_stdio(&png, file->get(), 0, image.pixels.data(), 0, nullptr))
    return Error{"cannot write the PNG file " + path + ": " + png.message};
  // release() hands over the FILE so that fclose runs exactly once, and the flush error it returns
  // is reported.
  if (std::fclose(file->release()) != 0) return Error{"cannot write the PNG file " + path};
  return {};
}

}  // namespace phonesim
