/*
 * Paints the whole window picture except the phone's screen, in a fixed order: the background,
 * then the vibration ring if the phone vibrates, then either the keypad buttons or the fault panel
 * in the keypad's place, then the status lines. Every piece of text goes through utf8_to_utf32 and
 * draw_text. The fault report is also broken into lines by wrap_text.
 */
#include "chrome.h"

#include "framebuffer.h"
#include "lights.h"
#include "text_painter.h"
#include "utf8.h"

namespace phonesim::window {

namespace {

constexpr Rgba kNoBrush{0, 0, 0, 0};

// Turns a width-and-height rectangle into the inclusive corners that fill and draw_text take,
// summing in 64 bits; for example, Rect{8, 8, 64, 38} becomes {8, 8, 71, 45}.
Box box_of(const Rect& r) { return {r.x, r.y, int64_t(r.x) + r.w - 1, int64_t(r.y) + r.h - 1}; }

// A pressed button wins over its kind; codes 11 and 12 are the Call and End buttons of the keypad
// table.
Rgba face_of(const KeypadButton& b, bool lit) {
  if (lit) return colours::kLit;
  if (b.code == 11) return colours::kCall;
  if (b.code == 12) return colours::kEnd;
  return colours::kButton;
}

// Dims a one-pixel picture so that a label fades with exactly the rounding dim gives the screen;
// for example, white at 460 permille becomes (255*460+500)/1000 = 117 in each channel.
Rgba in_light(Rgba c, uint32_t permille) {
  RgbaImage one(1, 1, c);
  dim(one, Rect{0, 0, 1, 1}, permille);
  return one.at(0, 0);
}

// The keyboard light shines through the keys' labels, as a phone's keypad is backlit: the faces
// keep their colour, the labels fade with the light. The hints (the computer's keys) are the
// window's, not the phone's, and stay readable; a pressed button is shown lit whatever the light.
void paint_button(Framebuffer& fb, Fonts& fonts, const Rect& r, const KeypadButton& b, bool lit, uint32_t permille) {
  fb.fill(box_of(r), face_of(b, lit));
  const int label_h = fonts.line_height(kLabelFont), hint_h = b.hint.empty() ? 0 : fonts.line_height(kSmallFont);
  // Centres the label and the hint together on the button. With a label line of 14, a hint line of
  // 12 and r.h 38, top is r.y + (38-14-12)/2 = r.y + 6. Without a hint, hint_h is 0 and the label
  // is centred alone.
  const int top = r.y + (r.h - label_h - hint_h) / 2;
  draw_text(fb, fonts, utf8_to_utf32(std::string(b.label)), {r.x, top, r.x + r.w - 1, top + label_h - 1}, kLabelFont,
            Align::Centre, lit ? colours::kLitLabel : in_light(colours::kLabel, permille), kNoBrush);
  if (b.hint.empty()) return;
  draw_text(fb, fonts, utf8_to_utf32(std::string(b.hint)),
            {r.x, top + label_h, r.x + r.w - 1, top + label_h + hint_h - 1}, kSmallFont, Align::Centre,
            lit ? colours::kLitLabel : colours::kHint, kNoBrush);
}

void paint_fault(Framebuffer& fb, Fonts& fonts, const Rect& area, const std::string& report) {
  fb.fill(box_of(area), colours::kFaultPanel);
  const int pad = 4, line_h = fonts.line_height(kSmallFont);
  // Treats the report as fixed-width, with the width of M as one column. Columns are at least 1:
  // with 0, wrap_text would push empty lines forever.
  const int char_w = int(text_width(fonts, kSmallFont, U"M"));
  const size_t columns = size_t(std::max(1, (area.w - 2 * pad) / std::max(1, char_w)));
  std::vector<std::u32string> lines = wrap_text(utf8_to_utf32(report), columns);
  // At least one line always fits. When the report is longer, fit-1 lines are kept and the last
  // row says where the rest is. For example, a 280-high area with 12-high lines fits (280-8)/12 =
  // 22 rows, so a 30-line report shows 21 lines plus the notice.
  const size_t fit = size_t(std::max(1, (area.h - 2 * pad) / line_h));
  if (lines.size() > fit) {
    lines.resize(fit - 1);
    lines.push_back(U"... (the whole report is on stderr)");
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = area.y + pad + int(i) * line_h;
    draw_text(fb, fonts, lines[i], {area.x + pad, y, area.x + area.w - 1 - pad, y + line_h - 1}, kSmallFont,
              Align::Left, colours::kLabel, kNoBrush);
  }
}

}  // namespace

RgbaImage paint_chrome(const Layout& layout, const ChromeState& state, Fonts& fonts) {
  Framebuffer fb(uint32_t(layout.width), uint32_t(layout.height));
  fb.fill(fb.bounds(), colours::kBackground);
  // Fills a rectangle kVibrationFrame larger on every side, then clears the screen's own area
  // again, so only a ring around the screen is left in the vibration colour.
  if (state.vibrating) {
    const Rect& s = layout.screen;
    const int f = kVibrationFrame;
    fb.fill(box_of({s.x - f, s.y - f, s.w + 2 * f, s.h + 2 * f}), colours::kVibration);
    fb.fill(box_of(s), colours::kBackground);
  }
  if (state.fault.empty()) {
    for (const KeypadButton& b : keypad_buttons())
      paint_button(fb, fonts, layout.button(b), b, state.lit_key == b.code, state.keypad_permille);
  } else {
    paint_fault(fb, fonts, layout.keypad, state.fault);
  }
  const int line_h = Layout::kStatusLineHeight;
  // Status lines are spaced by the layout's kStatusLineHeight rather than the font's line height,
  // so they stay inside layout.status.
  for (size_t i = 0; i < state.status.size(); ++i) {
    const int y = layout.status.y + int(i) * line_h;
    draw_text(fb, fonts, utf8_to_utf32(state.status[i]),
              {layout.status.x, y, layout.status.x + layout.status.w - 1, y + line_h - 1}, kSmallFont, Align::Left,
              colours::kStatus, kNoBrush);
  }
  return fb.image();
}

std::vector<std::u32string> wrap_text(const std::u32string& text, size_t columns) {
  std::vector<std::u32string> out;
  size_t start = 0;
  // The test is <= so that text ending in a newline gives a last empty line, and empty text gives
  // one empty line; for example, "ab\n" gives "ab" and "".
  while (start <= text.size()) {
    size_t end = text.find(U'\n', start);
    if (end == std::u32string::npos) end = text.size();
    std::u32string rest = text.substr(start, end - start);
    while (rest.size() > columns) {
      // Looks for the last space at or before index columns, so a space just past a full line
      // still allows a break there. A space at index 0 is not used, since it would give an empty
      // line. The chosen space is dropped, while a hard cut keeps every character. For example,
      // "hello world" at 8 columns gives "hello" and "world".
      size_t cut = rest.rfind(U' ', columns);
      const bool at_space = cut != std::u32string::npos && cut > 0;
      if (!at_space) cut = columns;
      out.push_back(rest.substr(0, cut));
      rest.erase(0, at_space ? cut + 1 : cut);
    }
    out.push_back(rest);
    start = end + 1;
  }
  return out;
}

std::u32string utf8_to_utf32(const std::string& text) {
  std::u32string out;
  char32_t c;
  for (size_t i = 0; i < text.size();) {
    if (utf8::next(text, i, c)) {
      out.push_back(c);
    } else {
      out.push_back(U'\uFFFD');  // one mark per bad byte, and the next byte starts afresh
      ++i;
    }
  }
  return out;
}

}  // namespace phonesim::window
