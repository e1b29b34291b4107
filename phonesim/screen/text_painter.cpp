/*
 * Measures and paints text glyph by glyph. draw_text fills the box and picks a starting x from
 * text_width and the alignment. It then advances by each glyph's advance, painting set glyph
 * pixels that fall inside the box clipped to the framebuffer. utf16_to_utf32 turns UTF-16 strings
 * into the characters these functions take.
 */
#include "text_painter.h"

namespace phonesim {

int64_t text_width(Fonts& fonts, int32_t font, const std::u32string& text) {
  int64_t w = 0;
  for (char32_t c : text)
    if (c >= 0x20) w += fonts.glyph(font, c).advance;
  return w;
}

void draw_text(Framebuffer& fb, Fonts& fonts, const std::u32string& text, const Box& box, int32_t font, Align align,
               Rgba pen, Rgba brush) {
  if (box.empty()) return;
  fb.fill(box, brush);
  // The fill happens before the pen check, so a transparent pen still repaints the box with the
  // brush.
  const Box clip = box.intersect(fb.bounds());
  if (clip.empty() || pen.a == 0) return;
  const int64_t box_width = box.x2 - box.x1 + 1;
  const int64_t width = text_width(fonts, font, text);
  int64_t x = box.x1;
  if (width < box_width) {
    if (align == Align::Right) x = box.x2 + 1 - width;
    // Box 10..49 is 40 wide; a text 25 wide centres at x = 10 + 7 = 17 and right-aligns at x = 50
    // - 25 = 25.
    if (align == Align::Centre) x = box.x1 + (box_width - width) / 2;
  }
  for (char32_t c : text) {
    if (x > clip.x2) break;  // the rest lies right of the clip: a long text costs no more
    if (c < 0x20) continue;
    const Glyph& g = fonts.glyph(font, c);
    for (int gy = 0; gy < g.rows; ++gy) {
      const int64_t py = box.y1 + g.top + gy;
      if (py < clip.y1 || py > clip.y2) continue;
      for (int gx = 0; gx < g.width; ++gx) {
        const int64_t px = x + g.left + gx;
        // Glyph bits hold one entry per pixel, row-major, with width entries to a row.
        if (px < clip.x1 || px > clip.x2 || !g.bits[size_t(gy) * size_t(g.width) + size_t(gx)]) continue;
        fb.paint(px, py, pen);
      }
    }
    x += g.advance;
  }
}

std::u32string utf16_to_utf32(const std::u16string& u) {
  std::u32string out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    const char16_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(u[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace phonesim
