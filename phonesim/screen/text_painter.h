// Draws a line of text into a box of the framebuffer: the box filled with the brush first (a
// brush that does not paint leaves the box as it was), then the glyphs in the pen colour from
// the box's top edge, clipped to the box and the screen. A text wider than its box starts at
// the box's left edge whatever the alignment, so that its beginning stays readable. Characters
// below U+0020 take no room and draw nothing.
#pragma once

#include <string>

#include "fonts.h"
#include "framebuffer.h"

namespace phonesim {

enum class Align { Left, Right, Centre };

// The width of a text in pixels: the sum of its glyphs' advances.
int64_t text_width(Fonts& fonts, int32_t font, const std::u32string& text);

// `font` must be in the font table.
void draw_text(Framebuffer& fb, Fonts& fonts, const std::u32string& text, const Box& box, int32_t font, Align align,
               Rgba pen, Rgba brush);

// UTF-16 units to characters; a surrogate without its partner becomes U+FFFD.
std::u32string utf16_to_utf32(const std::u16string& units);

}  // namespace phonesim
