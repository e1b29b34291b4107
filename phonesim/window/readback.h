// Pictures read back from the window.
#pragma once

#include <cstdint>

#include "image.h"
#include "result.h"

namespace phonesim::window {

// The screen as the window shows it, zoomed, back to one pixel per phone pixel. Every zoom x
// zoom block must be of one colour: anything else means the window does not show the phone's
// pixels as they are (smoothing, an off-by-one placement), which a shot must not hide.
Result<RgbaImage> unzoom(const RgbaImage& shown, uint32_t zoom);

}  // namespace phonesim::window
