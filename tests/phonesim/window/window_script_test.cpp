// Window scripts: the window's own commands, phonesim's steps, and what is refused.
#include <gtest/gtest.h>

#include "window_script.h"

using namespace phonesim;
using namespace phonesim::window;
using Kind = WindowCommand::Kind;

namespace {

// Stands in for the command line's step parser: knows "advance D" and "key K" only.
Status check(const std::string& step) {
  if (step.rfind("advance ", 0) == 0 || step.rfind("key ", 0) == 0) return {};
  return Error{"unknown step '" + step + "'"};
}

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
      "s.txt", check);
  ASSERT_TRUE(r) << r.error();
  const std::vector<WindowCommand>& c = *r;
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].kind, Kind::Shot);
  EXPECT_EQ(c[0].text, "before.png");
  EXPECT_EQ(c[0].origin, "s.txt:2");
  EXPECT_EQ(c[1].kind, Kind::Click);
  EXPECT_EQ(c[1].key, 4u);
  EXPECT_EQ(c[2].key, 0x23u);
  EXPECT_EQ(c[3].kind, Kind::Press);
  EXPECT_EQ(c[3].scancode, SDL_SCANCODE_F2);
  EXPECT_EQ(c[4].kind, Kind::Type) << "press # types the hash key; it starts no comment";
  EXPECT_EQ(c[4].text, "#");
  EXPECT_EQ(c[5].kind, Kind::Type);
  EXPECT_EQ(c[5].text, "7");
  EXPECT_EQ(c[6].kind, Kind::Frames);
  EXPECT_EQ(c[6].frames, 3u);
  EXPECT_EQ(c[7].kind, Kind::Step);
  EXPECT_EQ(c[7].text, "advance 60s");
  EXPECT_EQ(c[7].origin, "s.txt:10");
  EXPECT_EQ(c[8].kind, Kind::WindowShot);
  EXPECT_EQ(c[9].kind, Kind::Close);
}

TEST(WindowScript, RefusesWhatItCannotCarryOut) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"shot", "s.txt:1: 'shot' takes a PNG file name"},
      {"shot a.png b.png", "s.txt:1: 'shot' takes a PNG file name"},
      {"click", "s.txt:1: 'click' takes a key name or code"},
      {"click nokey", "s.txt:1: 'nokey' is no button of the keypad"},
      {"click 0x1234", "s.txt:1: '0x1234' is no button of the keypad"},
      {"press NoSuchKey", "s.txt:1: 'NoSuchKey' is no key name SDL knows"},
      {"press", "s.txt:1: 'press' takes a key name such as F2, Return or Up, or a digit, * or #"},
      {"frames -1", "s.txt:1: '-1' is not a frame count from 0 to 100000"},
      {"frames 1x", "s.txt:1: '1x' is not a frame count from 0 to 100000"},
      {"frames 100001", "s.txt:1: '100001' is not a frame count from 0 to 100000"},
      {"close now", "s.txt:1: 'close' takes nothing"},
      {"dance", "s.txt:1: unknown step 'dance'"},
  };
  for (const Case& c : cases) {
    auto r = parse_window_script(c.line, "s.txt", check);
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
