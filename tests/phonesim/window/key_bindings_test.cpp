// The computer's keys in the window, and the keypad's buttons under the mouse.
#include <gtest/gtest.h>

#include <set>

#include "gui_keys.h"
#include "key_bindings.h"
#include "keypad.h"

using namespace phonesim;
using namespace phonesim::window;

namespace {

using Kind = WindowAction::Kind;

// key_action turns an SDL key and its modifier mask into at most one window action, and nullopt
// means the key does nothing. The table pins the codes. F1 gives 1 and F2 gives 4, with Shift on
// F2 still giving 4 but Ctrl on F2 giving nothing. F4 and Escape both give 12, and Return and
// keypad Enter both give 26. The arrows give 59 to 62. Q needs Ctrl, on either side, to close.
TEST(KeyBindings, KeysGoingDown) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    std::optional<WindowAction> want;
  };
  const Case cases[] = {
      {SDLK_F1, 0, WindowAction{Kind::PhoneKey, 1}},
      {SDLK_F2, 0, WindowAction{Kind::PhoneKey, 4}},
      {SDLK_F3, 0, WindowAction{Kind::PhoneKey, 11}},
      {SDLK_F4, 0, WindowAction{Kind::PhoneKey, 12}},
      {SDLK_ESCAPE, 0, WindowAction{Kind::PhoneKey, 12}},
      {SDLK_RETURN, 0, WindowAction{Kind::PhoneKey, 26}},
      {SDLK_KP_ENTER, 0, WindowAction{Kind::PhoneKey, 26}},
      {SDLK_UP, 0, WindowAction{Kind::PhoneKey, 59}},
      {SDLK_DOWN, 0, WindowAction{Kind::PhoneKey, 60}},
      {SDLK_LEFT, 0, WindowAction{Kind::PhoneKey, 61}},
      {SDLK_RIGHT, 0, WindowAction{Kind::PhoneKey, 62}},
      {SDLK_F2, KMOD_LSHIFT, WindowAction{Kind::PhoneKey, 4}},
      {SDLK_SPACE, 0, WindowAction{Kind::Pause}},
      {SDLK_p, 0, WindowAction{Kind::Pause}},
      {SDLK_F5, 0, WindowAction{Kind::Redraw}},
      {SDLK_q, KMOD_LCTRL, WindowAction{Kind::Close}},
      {SDLK_q, KMOD_RCTRL, WindowAction{Kind::Close}},
      // Characters come only as text input, or a typed digit would press twice.
      {SDLK_5, 0, std::nullopt},
      {SDLK_KP_5, 0, std::nullopt},
      {SDLK_q, 0, std::nullopt},
      {SDLK_F2, KMOD_LCTRL, std::nullopt},
      {SDLK_TAB, 0, std::nullopt},
  };
  // The key's SDL name and the modifier mask are printed with a failing case, so one loop can
  // cover every row.
  for (const Case& c : cases)
    EXPECT_EQ(key_action(c.key, c.mod), c.want) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

// Each of the twelve keypad characters becomes a PhoneKey whose code is the character's byte
// value: '5' gives 53 and '#' gives 35.
TEST(KeyBindings, TypedCharacters) {
  for (char c : std::string("0123456789*#"))
    EXPECT_EQ(text_action(std::string(1, c)), (WindowAction{Kind::PhoneKey, uint32_t(uint8_t(c))})) << c;
  // Only text of exactly one of those characters counts. Empty text, a letter, a space, '+', two
  // characters and a two-byte UTF-8 character all give nothing.
  for (const char* t : {"", "a", " ", "+", "12", "\xD0\x91", "**"}) EXPECT_EQ(text_action(t), std::nullopt) << t;
}

// The check runs both ways. Every button presses a code that no other button presses and that
// describe_key names rather than printing as "key 0x…", and every named key has a button.
TEST(Keypad, EveryNamedKeyHasOneButtonAndTheButtonsMatchTheirNames) {
  std::set<uint32_t> codes;
  for (const KeypadButton& b : keypad_buttons()) {
    // set::insert returns false in .second for a code already seen, which marks a duplicate
    // button.
    EXPECT_TRUE(codes.insert(b.code).second) << "two buttons for " << b.code;
    EXPECT_EQ(describe_key(b.code).find("key 0x"), std::string::npos) << b.label << " presses a code without a name";
  }
  for (const KeyName& k : key_names()) EXPECT_TRUE(codes.count(k.code)) << k.name << " has no button";
}

// At each zoom the screen is 132×176 scaled by the zoom. The keypad starts right of it, the status
// lines start below both, everything fits in the window's width and height, and each button lies
// inside the keypad.
TEST(Keypad, LayoutKeepsScreenKeypadAndStatusApart) {
  for (uint32_t zoom : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(zoom);
    const Layout l = Layout::make(132, 176, zoom);
    EXPECT_EQ(l.screen.w, int(132 * zoom));
    EXPECT_EQ(l.screen.h, int(176 * zoom));
    EXPECT_GE(l.keypad.x, l.screen.x + l.screen.w);
    EXPECT_GE(l.status.y, std::max(l.screen.y + l.screen.h, l.keypad.y + l.keypad.h));
    EXPECT_LE(l.keypad.x + l.keypad.w, l.width);
    EXPECT_LE(l.status.y + l.status.h, l.height);
    for (const KeypadButton& b : keypad_buttons()) {
      const Rect r = l.button(b);
      // r.w - 1 and r.h - 1 give the button's last pixel, so both opposite corners are checked
      // inclusively.
      EXPECT_TRUE(l.keypad.contains(r.x, r.y) && l.keypad.contains(r.x + r.w - 1, r.y + r.h - 1)) << b.label;
    }
  }
}

// At zoom 2, a button's top-left pixel, centre pixel and bottom-right pixel all hit that same
// button.
TEST(Keypad, PointsFindTheirButtonAndNothingElse) {
  const Layout l = Layout::make(132, 176, 2);
  for (const KeypadButton& b : keypad_buttons()) {
    const Rect r = l.button(b);
    for (auto [x, y] : {std::pair{r.x, r.y}, {r.x + r.w / 2, r.y + r.h / 2}, {r.x + r.w - 1, r.y + r.h - 1}}) {
      const KeypadButton* hit = l.button_at(x, y);
      ASSERT_NE(hit, nullptr) << b.label << " at " << x << "," << y;
      EXPECT_EQ(hit->code, b.code);
    }
    // Just outside to the left and above lies a gap or the keypad's edge.
    EXPECT_EQ(l.button_at(r.x - 1, r.y + r.h / 2), nullptr) << b.label;
    EXPECT_EQ(l.button_at(r.x + r.w / 2, r.y - 1), nullptr) << b.label;
  }
  // A point inside the screen area hits no button.
  EXPECT_EQ(l.button_at(l.screen.x + 5, l.screen.y + 5), nullptr) << "the screen is no button";
  EXPECT_EQ(l.button_at(-1, -1), nullptr);
  // (width, height) is one past the window's last pixel, so it lies outside the window.
  EXPECT_EQ(l.button_at(l.width, l.height), nullptr);
}

}  // namespace
