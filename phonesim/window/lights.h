// How the phone's lights show in the window. The screen's brightness follows the display light
// and that of the keypad's labels (a backlit keypad) the keyboard light, on one curve from the level (0..255, as fw_set_light and
// the LightSettings record hold it):
//
//   brightness = 10% + 90% * min(level, 100) / 100
//
// Level 0 is dark (a tenth, so that the author still makes out what the applet drew), 100 and
// above is full, and between the two it rises in a straight line: the default settings'
// display level 80 shows at 82%, keyboard level 40 at 46%. Each colour channel is multiplied by
// the brightness and rounded, so a picture in full light is shown unchanged.
#pragma once

#include <cstdint>

#include "image.h"
#include "keypad.h"

namespace phonesim::window {

inline constexpr uint32_t kFullLevel = 100;

// Brightness in thousandths: 100 at level 0 .. 1000 from kFullLevel up.
uint32_t brightness_permille(uint32_t level);

// Darkens the rectangle of the picture (clipped to it) to the brightness.
void dim(RgbaImage& picture, const Rect& area, uint32_t permille);

}  // namespace phonesim::window
