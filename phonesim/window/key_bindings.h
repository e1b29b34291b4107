// What the computer's keyboard does in the window.
//
//   F1 / F2            left / right soft key (F2 dismisses the alarm)
//   F3 / F4, Escape    green (call) / red (end) key
//   Enter, keypad Enter  the navigation key's centre (enter, 26)
//   arrow keys         up / down / left / right
//   0-9, *, #          the digit keys, star and hash, as typed (any layout; keypad too)
//   Space or P         pause / resume the phone's clock
//   F5                 ask the top page to redraw itself
//   Ctrl+Q             close the window (as does the window's close button)
//
// Characters come from text input rather than key codes, so that * and # work whatever the
// keyboard layout puts them on, and a digit typed on the main row or the keypad counts once.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace phonesim::window {

struct WindowAction {
  enum class Kind { PhoneKey, Pause, Redraw, Close };
  Kind kind = Kind::PhoneKey;
  uint32_t code = 0;  // PhoneKey: the phone's key code
  bool operator==(const WindowAction&) const = default;
};

// A key going down; nothing for keys the window does not use (and for the characters, which
// come through text_action). Held-down repeats are the caller's to drop.
std::optional<WindowAction> key_action(SDL_Keycode key, uint16_t modifiers);

// A piece of text input (one SDL_TEXTINPUT event, UTF-8): a digit, * or #.
std::optional<WindowAction> text_action(std::string_view text);

}  // namespace phonesim::window
