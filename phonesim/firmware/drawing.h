// The screen area of the firmware: the framebuffer the drawing services paint, the palette's
// colour records, and a log of the texts drawn for tests to read.
//
// Colours: fw_palette_color(index) returns the address of a 4-byte record R, G, B, A in the
// firmware data page, one per index of the palette (palette.h); an index outside the palette
// stops the run naming the service. Drawing services take the address of such a record, so an
// applet may also pass a record of its own.
//
// fw_draw_rect(x1, y1, x2, y2, 0, 0, 0, pen, brush): the one-pixel outline in the pen, the
// inside in the brush; a colour that does not paint (A = 0) leaves its part as it was.
//
// fw_draw_string(ws, x1, y1, x2, y2, font, attribute, pen, brush): one line of text in a font of
// the font table (fonts.h; another id stops the run), from the box's top edge. Attribute 1 (and
// any value other than 2 and 3) places it at the box's left edge, 2 at its right edge, 3 in the
// middle (a pixel further left when the spare width is odd). A transparent brush leaves the rest
// of the box untouched.
//
// Coordinates are signed 32-bit values, inclusive, clipped to the screen; x1 > x2 or y1 > y2
// draws nothing. A ScreenRect holds four signed 16-bit coordinates x1, y1, x2, y2;
// fw_rect_from_xywh clamps what does not fit 16 bits, and a width or height of 0 gives an empty
// rectangle.
//
// DrawingObject, 36 bytes as fw_image_object fills it:
//   0  u32  tag "P88O" (an object fw_image_object did not set up stops the run)
//   4  i16  x1, y1, x2, y2 of the rectangle
//  12  u8   width, u8 height, u16 format (0x88) of the picture
//  16  u32  bitmap address
//  20  4    colour a (R, G, B, A; black until fw_object_colors)
//  24  4    colour b (white until fw_object_colors)
//  28  8    zero
// The colours are copied into the object, so a colour record may go away before the drawing.
// fw_draw_object paints the picture from the rectangle's top-left, clipped to the rectangle and
// the screen; the whole bitmap must lie in guest memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screen.h"
#include "simulator.h"

namespace phonesim {

struct DrawnText {
  std::string text;  // UTF-8
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t font = 0, attribute = 0;
  Rgba pen, brush;
};

class ScreenArea : public FirmwareArea {
 public:
  ScreenArea(uint32_t width, uint32_t height, std::unique_ptr<Fonts> fonts)
      : framebuffer_(width, height), fonts_(std::move(fonts)) {}

  Framebuffer& framebuffer() { return framebuffer_; }
  const Framebuffer& framebuffer() const { return framebuffer_; }
  Rgba pixel(uint32_t x, uint32_t y) const { return framebuffer_.pixel(x, y); }
  Status save_png(const std::string& path, uint32_t zoom = 1) const { return framebuffer_.save_png(path, zoom); }
  Fonts& fonts() { return *fonts_; }
  std::unique_ptr<Fonts> take_fonts() { return std::move(fonts_); }

  // The texts the screen shows now, oldest first: those drawn since the top GUI page's last
  // redraw began (since the start of the run before any page was drawn), less a text drawn
  // into an empty box and one whose box a later text takes or a later opaque drawing covers.
  // Each keeps at most kKeptTextBytes of its text (cut_text names the length) and the log at
  // most kMaxLoggedTexts, so an applet drawing in a loop cannot fill the host.
  static constexpr size_t kMaxLoggedTexts = 1024;
  const std::vector<DrawnText>& texts() const { return texts_; }
  void clear_texts() { texts_.clear(); }
  void begin_redraw() { texts_.clear(); }
  void log_text(DrawnText t, bool opaque);
  // A drawing that paints every pixel of the box hides the texts wholly inside it.
  void cover(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  void count_drawing() { ++drawings_; }
  void status(std::string& out) const override;

 private:
  Framebuffer framebuffer_;
  std::unique_ptr<Fonts> fonts_;
  std::vector<DrawnText> texts_;
  uint64_t drawings_ = 0;
};

}  // namespace phonesim
