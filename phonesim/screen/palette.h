// The firmware's palette and how colours paint. A colour is four bytes R, G, B, A; the screen
// has no blending: A = 0 leaves the screen as it is, any other A paints R, G, B opaquely.
//
//  index  colour            R,G,B          index  colour            R,G,B
//   0     white           255,255,255       12    dark green       0,128,0
//   1     black             0,0,0           13    navy             0,0,128
//   2     red             255,0,0           14    olive          128,128,0
//   3     green             0,255,0         15    teal             0,128,128
//   4     blue              0,0,255         16    purple         128,0,128
//   5     yellow          255,255,0         17    orange         255,128,0
//   6     cyan              0,255,255       18    pink           255,192,203
//   7     magenta         255,0,255         19    brown          128,64,0
//   8     light grey      192,192,192       20    night (dark background) 16,20,40
//   9     grey            128,128,128       21    sky blue       128,192,255
//  10     dark grey        64,64,64         22    cream          255,255,192
//  11     dark red        128,0,0           23    transparent (A = 0)
//
// 20 is dark enough that white (0) and red (2) text read well on it: contrast ratios of about
// 18:1 and 4.5:1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image.h"

namespace phonesim::palette {

inline constexpr Rgba kColours[] = {
    {255, 255, 255, 255}, {0, 0, 0, 255},       {255, 0, 0, 255},     {0, 255, 0, 255},
    {0, 0, 255, 255},     {255, 255, 0, 255},   {0, 255, 255, 255},   {255, 0, 255, 255},
    {192, 192, 192, 255}, {128, 128, 128, 255}, {64, 64, 64, 255},    {128, 0, 0, 255},
    {0, 128, 0, 255},     {0, 0, 128, 255},     {128, 128, 0, 255},   {0, 128, 128, 255},
    {128, 0, 128, 255},   {255, 128, 0, 255},   {255, 192, 203, 255}, {128, 64, 0, 255},
    {16, 20, 40, 255},    {128, 192, 255, 255}, {255, 255, 192, 255}, {0, 0, 0, 0},
};
inline constexpr size_t kSize = sizeof kColours / sizeof kColours[0];
inline constexpr uint32_t kTransparent = 23;

inline bool paints(Rgba c) { return c.a != 0; }

// The mix of two colours for value 3 of a 0x88 picture: each of R, G, B and A halved and summed.
inline Rgba mix(Rgba a, Rgba b) {
  return {uint8_t((a.r + b.r) / 2), uint8_t((a.g + b.g) / 2), uint8_t((a.b + b.b) / 2), uint8_t((a.a + b.a) / 2)};
}

}  // namespace phonesim::palette
