/*
 * Reverses the window's zoom for a read-back screen, and refuses any picture whose zoom blocks are
 * not uniform.
 */
#include "readback.h"

#include <string>

namespace phonesim::window {

Result<RgbaImage> unzoom(const RgbaImage& shown, uint32_t zoom) {
  // Refuses zoom 0 and sizes that are not whole multiples before any division is done.
  if (zoom == 0 || shown.width % zoom || shown.height % zoom)
    return Error{"a picture of " + std::to_string(shown.width) + "x" + std::to_string(shown.height) +
                 " is no screen zoomed " + std::to_string(zoom) + " times"};
  RgbaImage out(shown.width / zoom, shown.height / zoom);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      // The block's top-left pixel is the reference for the whole zoom x zoom block. For example,
      // at zoom 2, phone pixel (3, 1) must be one colour over shown pixels (6, 2) to (7, 3).
      const Rgba c = shown.at(x * zoom, y * zoom);
      for (uint32_t dy = 0; dy < zoom; ++dy)
        for (uint32_t dx = 0; dx < zoom; ++dx)
          if (!(shown.at(x * zoom + dx, y * zoom + dy) == c))
            return Error{"the screen's pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                         ") is not shown as one colour: the window smooths or shifts the screen"};
      out.at(x, y) = c;
    }
  return out;
}

}  // namespace phonesim::window
