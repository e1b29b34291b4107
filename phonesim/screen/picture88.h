// The firmware's picture format 0x88: two bits a pixel, rows top to bottom, each row starting on
// a byte boundary (stride = ceil(width * 2 / 8) bytes), the leftmost pixel of a byte in its two
// most significant bits. Values: 0 transparent (the screen is left as it is), 1 colour a,
// 2 colour b, 3 the mix of a and b. The bits after the last pixel of a row are written as 0 and
// ignored on reading.
//
// On the host a 0x88 picture is shown in fixed colours: 0 fully transparent, 1 black, 2 white,
// 3 mid grey (128, 128, 128). Turning a PNG into 0x88, a pixel whose alpha is below 128 becomes
// 0 (so soft edges from a drawing program do not turn into black specks); every other pixel
// takes the one of black, grey and white that lies nearest to its luminance
// (0.299 R + 0.587 G + 0.114 B): below 64 black, from 192 white, grey between.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image.h"
#include "result.h"

namespace phonesim::pic88 {

constexpr uint16_t kFormat = 0x88;
constexpr uint32_t kMaxSide = 255;  // the picture header holds width and height in one byte each

constexpr uint32_t stride(uint32_t width) { return (width * 2 + 7) / 8; }
constexpr uint32_t byte_size(uint32_t width, uint32_t height) { return stride(width) * height; }

// The 2-bit value of pixel (x, y); the caller keeps x and y inside the picture and `bits` at
// least byte_size long.
inline uint8_t value_at(std::span<const uint8_t> bits, uint32_t width, uint32_t x, uint32_t y) {
  const uint8_t byte = bits[size_t(y) * stride(width) + x / 4];
  return (byte >> (6 - 2 * (x % 4))) & 3;
}

inline constexpr Rgba kHostColours[4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}};

// The 2-bit value a host pixel becomes.
uint8_t value_of(Rgba pixel);

Result<std::vector<uint8_t>> encode(const RgbaImage& image);
Result<RgbaImage> decode(uint32_t width, uint32_t height, std::span<const uint8_t> bits);

}  // namespace phonesim::pic88
