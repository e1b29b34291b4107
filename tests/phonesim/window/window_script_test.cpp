// Window scripts: the window's own commands, phonesim's steps, and what is refused.
#include <SDL.h>
#include <gtest/gtest.h>

#include "steps.h"
#include "window_script.h"

using namespace phonesim;
using namespace phonesim::window;
using phonesim::cli::parse_window_script;
using Kind = WindowCommand::Kind;

namespace {

// The script mixes window commands, steps, a whole-line comment, a trailing comment and a blank
// line. Only the ten command lines yield entries, and each entry's origin counts every line of the
// file, the skipped ones included.
TEST(WindowScript, ReadsEveryCommandAndStepInOrder) {
  auto r = parse_window_script(
      "# the alarm, dismissed\n"
      "shot before.png\n"
      "click right_soft   # the mouse\n"
      "click 0x23\n"
      "press F2\n"
      "press #\n"
      "press 7\n"
      "\n"
      "frames 3\n"
      "advance   60s\n"
      "window-shot whole.png\n"
      "close\n",
      "s.txt");
  ASSERT_TRUE(r) << r.error();
  const std::vector<WindowCommand>& c = *r;
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].kind, Kind::Shot);
  EXPECT_EQ(c[0].text, "before.png");
  EXPECT_EQ(c[0].origin, "s.txt:2");
  EXPECT_EQ(c[1].kind, Kind::Click);
  // The key name right_soft resolves to keypad code 4, while the numeric form 0x23 is taken as a
  // code directly.
  EXPECT_EQ(c[1].key, 4u);
  EXPECT_EQ(c[2].key, 0x23u);
  EXPECT_EQ(c[3].kind, Kind::Press);
  EXPECT_EQ(c[3].scancode, SDL_SCANCODE_F2);
  // The parser only treats # as a comment start when it is not the argument of press, so this line
  // becomes a Type command.
  EXPECT_EQ(c[4].kind, Kind::Type) << "press # types the hash key; it starts no comment";
  EXPECT_EQ(c[4].text, "#");
  // A single digit, * or # after press yields Type with that text rather than Press with an SDL
  // scancode.
  EXPECT_EQ(c[5].kind, Kind::Type);
  EXPECT_EQ(c[5].text, "7");
  EXPECT_EQ(c[6].kind, Kind::Frames);
  EXPECT_EQ(c[6].frames, 3u);
  // A line that is not a window command becomes a Step whose words are rejoined by single spaces,
  // so "advance   60s" is stored as "advance 60s". It is left for phonesim's step parser to carry
  // out.
  EXPECT_EQ(c[7].kind, Kind::Step);
  EXPECT_EQ(c[7].text, "advance 60s");
  EXPECT_EQ(c[7].origin, "s.txt:10");
  EXPECT_EQ(c[8].kind, Kind::WindowShot);
  EXPECT_EQ(c[9].kind, Kind::Close);
}

// Each case is a one-line script, so every error begins with "s.txt:1:". Step errors such as an
// unknown step or a bad duration come through with the same prefix as the window commands' own
// errors.
TEST(WindowScript, RefusesWhatItCannotCarryOut) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"shot", "s.txt:1: 'shot' needs a PNG file name"},
      {"shot a.png b.png", "s.txt:1: unexpected 'b.png' after the command 'shot a.png'"},
      {"window-shot", "s.txt:1: 'window-shot' needs a PNG file name"},
      {"click", "s.txt:1: 'click' needs a key name or code"},
      {"click nokey", "s.txt:1: 'nokey' is no button of the keypad"},
      {"click 0x1234", "s.txt:1: '0x1234' is no button of the keypad"},
      {"press NoSuchKey", "s.txt:1: 'NoSuchKey' is no key name SDL knows"},
      {"press", "s.txt:1: 'press' needs a key name such as F2, Return or Up, or a digit, * or #"},
      {"press F2 F3", "s.txt:1: unexpected 'F3' after the command 'press F2'"},
      {"frames -1", "s.txt:1: '-1' is not a frame count from 0 to 100000"},
      {"frames 1x", "s.txt:1: '1x' is not a frame count from 0 to 100000"},
      {"frames 100001", "s.txt:1: '100001' is not a frame count from 0 to 100000"},
      {"frames", "s.txt:1: 'frames' needs a frame count"},
      {"close now", "s.txt:1: unexpected 'now' after the command 'close'"},
      {"dance", "s.txt:1: unknown step 'dance' (see phonesim --help)"},
      {"advance soon", "s.txt:1: 'soon' is not a duration such as 60s, 5m, 2h or 100 (ticks)"},
      {"expect name 1", "s.txt:1: 'expect name 1' needs the name expected"},
  };
  for (const Case& c : cases) {
    auto r = parse_window_script(c.line, "s.txt");
    // Streaming the line names the case whose script was unexpectedly accepted.
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
