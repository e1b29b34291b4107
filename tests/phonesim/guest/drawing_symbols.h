// Offsets of the drawing test guest's symbols (drawing.S) are read from its header, in this order.
#pragma once

namespace drawing_guest {

enum Symbol {
  main_nothing, palette_color, draw_rect, draw_string, rect_from_xywh, image_object,
  object_colors, draw_object, drw_img, picture_header, picture_bits,
  kSymbolCount
};

}  // namespace drawing_guest
