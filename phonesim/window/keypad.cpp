/*
 * Holds the fixed table of 21 buttons on a 3-column, 7-row grid, and the window's geometry.
 * Layout::make derives every area from the screen size and zoom, button() places a table entry by
 * its column and row, and button_at and button_of search the table in order.
 */
#include "keypad.h"

#include <algorithm>

namespace phonesim::window {

namespace {

// Each column must stay below kColumns and each row below kRows, or the button falls outside the
// keypad area. The codes are unique, so button_of finds one button for each code.
constexpr KeypadButton kButtons[] = {
    // Buttons whose computer key is written on them (digits, arrows) need no hint.
    {"L soft", "F1", 1, 0, 0},   {"Up", "", 59, 1, 0},         {"R soft", "F2", 4, 2, 0},
    {"Left", "", 61, 0, 1},      {"OK", "Enter", 26, 1, 1},    {"Right", "", 62, 2, 1},
    {"Call", "F3", 11, 0, 2},    {"Down", "", 60, 1, 2},       {"End", "F4 Esc", 12, 2, 2},
    {"1", "", 0x31, 0, 3},       {"2", "", 0x32, 1, 3},        {"3", "", 0x33, 2, 3},
    {"4", "", 0x34, 0, 4},       {"5", "", 0x35, 1, 4},        {"6", "", 0x36, 2, 4},
    {"7", "", 0x37, 0, 5},       {"8", "", 0x38, 1, 5},        {"9", "", 0x39, 2, 5},
    {"*", "", 0x2A, 0, 6},       {"0", "", 0x30, 1, 6},        {"#", "", 0x23, 2, 6},
};
constexpr int kColumns = 3, kRows = 7;

}  // namespace

std::span<const KeypadButton> keypad_buttons() { return kButtons; }

Layout Layout::make(uint32_t screen_width, uint32_t screen_height, uint32_t zoom) {
  Layout l;
  l.zoom = zoom;
  l.screen = {kMargin, kMargin, int(screen_width * zoom), int(screen_height * zoom)};
  // The keypad area does not depend on zoom: 3*64 + 2*6 = 204 wide and 7*38 + 6*6 = 302 high.
  l.keypad = {l.screen.x + l.screen.w + kGap, kMargin, kColumns * kButtonWidth + (kColumns - 1) * kButtonGap,
              kRows * kButtonHeight + (kRows - 1) * kButtonGap};
  // The status lines sit below whichever is taller, the screen or the keypad. For example, a
  // 128x160 screen at zoom 2 gives a width of 8+256+12+204+8 = 488, a status area at y 336, and a
  // height of 336+56+8 = 400.
  const int top_height = std::max(l.screen.h, l.keypad.h);
  l.width = l.keypad.x + l.keypad.w + kMargin;
  l.status = {kMargin, kMargin + top_height + kMargin, l.width - 2 * kMargin, kStatusLines * kStatusLineHeight};
  l.height = l.status.y + l.status.h + kMargin;
  return l;
}

Rect Layout::button(const KeypadButton& b) const {
  return {keypad.x + b.column * (kButtonWidth + kButtonGap), keypad.y + b.row * (kButtonHeight + kButtonGap),
          kButtonWidth, kButtonHeight};
}

// Because contains is half-open, a point in the 6-pixel gaps matches no button.
const KeypadButton* Layout::button_at(int x, int y) const {
  for (const KeypadButton& b : kButtons)
    if (button(b).contains(x, y)) return &b;
  return nullptr;
}

const KeypadButton* Layout::button_of(uint32_t code) {
  for (const KeypadButton& b : kButtons)
    if (b.code == code) return &b;
  return nullptr;
}

}  // namespace phonesim::window
