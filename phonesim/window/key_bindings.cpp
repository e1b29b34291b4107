/*
 * Maps SDL key-downs and text pieces to window actions. The phone codes given match those of the
 * keypad table, so a key press and a click press the same button.
 */
#include "key_bindings.h"

namespace phonesim::window {

namespace {

WindowAction phone(uint32_t code) { return {WindowAction::Kind::PhoneKey, code}; }

}  // namespace

std::optional<WindowAction> key_action(SDL_Keycode key, uint16_t modifiers) {
  // Every Ctrl combination is swallowed except Ctrl+Q, so Ctrl+P does not pause and Ctrl+digit
  // presses nothing.
  if (modifiers & KMOD_CTRL) {
    if (key == SDLK_q) return WindowAction{WindowAction::Kind::Close};
    return std::nullopt;
  }
  switch (key) {
    case SDLK_F1: return phone(1);
    case SDLK_F2: return phone(4);
    case SDLK_F3: return phone(11);
    case SDLK_F4:
    case SDLK_ESCAPE: return phone(12);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return phone(26);
    case SDLK_UP: return phone(59);
    case SDLK_DOWN: return phone(60);
    case SDLK_LEFT: return phone(61);
    case SDLK_RIGHT: return phone(62);
    case SDLK_SPACE:
    case SDLK_p: return WindowAction{WindowAction::Kind::Pause};
    case SDLK_F5: return WindowAction{WindowAction::Kind::Redraw};
    default: return std::nullopt;
  }
}

std::optional<WindowAction> text_action(std::string_view text) {
  // Accepts only single-byte pieces, which drops multi-byte UTF-8 characters and multi-character
  // input.
  if (text.size() != 1) return std::nullopt;
  const char c = text[0];
  // A digit's, star's or hash's phone code is its ASCII value, for example '5' gives 0x35, the
  // same as in the keypad table.
  if ((c >= '0' && c <= '9') || c == '*' || c == '#') return phone(uint32_t(uint8_t(c)));
  return std::nullopt;
}

}  // namespace phonesim::window
