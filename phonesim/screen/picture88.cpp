/*
 * Converts between host RGBA pictures and the packed two-bit 0x88 layout. encode maps each pixel
 * through value_of and ORs it into a zeroed buffer. decode checks the buffer's length and looks
 * each value up in kHostColours. Both refuse sizes outside 1..255 before touching a pixel.
 */
#include "picture88.h"

#include <string>

namespace phonesim::pic88 {

namespace {
std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }
}

uint8_t value_of(Rgba p) {
  // The alpha test comes first, so a half-transparent black pixel becomes 0 and not 1.
  if (p.a < 128) return 0;
  // Exact host colours skip the luminance step, so a decoded picture encodes back to the same
  // values.
  for (uint8_t v = 1; v < 4; ++v)
    if (p.r == kHostColours[v].r && p.g == kHostColours[v].g && p.b == kHostColours[v].b) return v;
  // Luminance times 1000, compared against the midpoints 64 (black/grey) and 191.5 (grey/white).
  const uint32_t y = 299u * p.r + 587u * p.g + 114u * p.b;
  // For example (100, 20, 10) gives 29900 + 11740 + 1140 = 42780, which is below 64000, so the
  // pixel becomes black.
  if (y < 64000) return 1;
  if (y >= 191500) return 2;
  return 3;
}

Result<std::vector<uint8_t>> encode(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide)
    return Error{"a 0x88 picture is 1 to 255 pixels each way; this one is " + size_text(image.width, image.height)};
  // The buffer starts zeroed, so the padding bits after a row's last pixel stay 0 and the OR needs
  // no clearing.
  std::vector<uint8_t> bits(byte_size(image.width, image.height), 0);
  const uint32_t s = stride(image.width);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      bits[size_t(y) * s + x / 4] |= uint8_t(value_of(image.at(x, y)) << (6 - 2 * (x % 4)));
  return bits;
}

Result<RgbaImage> decode(uint32_t width, uint32_t height, std::span<const uint8_t> bits) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return Error{"a 0x88 picture is 1 to 255 pixels each way, not " + size_text(width, height)};
  const uint32_t need = byte_size(width, height);
  if (bits.size() != need)
    return Error{"a " + size_text(width, height) + " picture in format 0x88 is " + std::to_string(need) +
                 " bytes, not " + std::to_string(bits.size())};
  RgbaImage image(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) image.at(x, y) = kHostColours[value_at(bits, width, x, y)];
  return image;
}

}  // namespace phonesim::pic88
