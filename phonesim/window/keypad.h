// The keypad drawn beside the phone's screen, and where everything sits in the window. The
// screen is the only part that is zoomed: the keypad and the status lines keep their size, so
// that the window stays on a laptop's display at zoom 3.
//
//   +--------+  [L soft] [  Up  ] [R soft]
//   | screen |  [ Left ] [  OK  ] [Right ]
//   | x zoom |  [ Call ] [ Down ] [ End  ]
//   |        |  [  1   ] [  2   ] [  3   ]
//   |        |   ...                  ...
//   +--------+  [  *   ] [  0   ] [  #   ]
//   status lines across the whole width
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace phonesim::window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct KeypadButton {
  std::string_view label;  // drawn on the button
  std::string_view hint;   // the computer key that presses it, drawn under the label; may be empty
  uint32_t code;           // the phone's key code (gui_keys.h)
  int column, row;
};

// The buttons in reading order.
std::span<const KeypadButton> keypad_buttons();

struct Layout {
  static constexpr int kMargin = 8;
  static constexpr int kGap = 12;  // between the screen and the keypad
  static constexpr int kButtonWidth = 64, kButtonHeight = 38, kButtonGap = 6;
  static constexpr int kStatusLines = 4, kStatusLineHeight = 14;

  Rect screen;        // the phone's screen, zoomed
  Rect keypad;        // the area of the buttons
  Rect status;        // the status lines
  int width = 0, height = 0;
  uint32_t zoom = 1;

  static Layout make(uint32_t screen_width, uint32_t screen_height, uint32_t zoom);
  Rect button(const KeypadButton& b) const;
  // The button under a point of the window; none in the gaps and outside the keypad.
  const KeypadButton* button_at(int x, int y) const;
  // The button of a key code, for showing a press that came from the computer's keyboard.
  static const KeypadButton* button_of(uint32_t code);
};

}  // namespace phonesim::window
