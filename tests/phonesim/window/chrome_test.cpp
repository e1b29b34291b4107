// The window's keypad, status lines and fault panel, painted without a display.
#include <gtest/gtest.h>

#include "chrome.h"
#include "readback.h"

using namespace phonesim;
using namespace phonesim::window;

namespace {

// Every test opens the default fonts and shares one layout; a missing font file fails SetUp with
// the open error.
class Chrome : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = Fonts::open(Fonts::default_dir());
    ASSERT_TRUE(f) << f.error();
    fonts = std::move(*f);
  }
  // Counts the pixels of colour c inside r. r must lie within the image, since at() takes unsigned
  // coordinates.
  size_t count(const RgbaImage& img, const Rect& r, Rgba c) const {
    size_t n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) n += img.at(uint32_t(x), uint32_t(y)) == c;
    return n;
  }
  std::unique_ptr<Fonts> fonts;
  Layout layout = Layout::make(132, 176, 2);
};

TEST_F(Chrome, ButtonsShowTheirFaceLabelAndThePressedOne) {
  ChromeState s;
  s.lit_key = 0x35;
  const RgbaImage img = paint_chrome(layout, s, *fonts);
  ASSERT_EQ(img.width, uint32_t(layout.width));
  ASSERT_EQ(img.height, uint32_t(layout.height));
  for (const KeypadButton& b : keypad_buttons()) {
    SCOPED_TRACE(std::string(b.label));
    const Rect r = layout.button(b);
    const bool lit = b.code == 0x35;
    // The lit face wins over the call and end faces of codes 11 and 12; every other button has the
    // plain face.
    const Rgba face = lit ? colours::kLit : b.code == 11 ? colours::kCall : b.code == 12 ? colours::kEnd : colours::kButton;
    EXPECT_EQ(img.at(r.x, r.y), face);
    EXPECT_EQ(img.at(r.x + r.w - 1, r.y + r.h - 1), face);
    EXPECT_GT(count(img, r, lit ? colours::kLitLabel : colours::kLabel), 10u) << "the label is written";
    // The pixel to the left of each button is background, so buttons keep a gap; this needs every
    // button to start at x 1 or more.
    EXPECT_EQ(img.at(r.x - 1, r.y), colours::kBackground);
  }
  EXPECT_EQ(count(img, layout.screen, colours::kBackground), size_t(layout.screen.w) * layout.screen.h)
      << "the screen's area is the renderer's to fill";
}

TEST_F(Chrome, StatusLinesStayInsideTheirRows) {
  ChromeState s;
  s.status = {"first", "", std::string(300, 'W'), "fourth"};
  const RgbaImage img = paint_chrome(layout, s, *fonts);
  const Rect whole{0, 0, layout.width, layout.height};
  EXPECT_EQ(count(img, whole, colours::kStatus), count(img, layout.status, colours::kStatus))
      << "a line longer than the window is cut at its edge";
  for (int line = 0; line < 4; ++line) {
    const Rect row{layout.status.x, layout.status.y + line * Layout::kStatusLineHeight, layout.status.w,
                   Layout::kStatusLineHeight};
    // Every line except the empty one puts status-coloured pixels in its own row.
    EXPECT_EQ(count(img, row, colours::kStatus) > 0, line != 1) << "line " << line;
  }
}

TEST_F(Chrome, AFaultReplacesTheKeypadWithItsReport) {
  ChromeState s;
  s.fault = "memory fault: write of 4 bytes at 0x00000000 (unmapped)\n" + std::string(4000, 'x');
  const RgbaImage img = paint_chrome(layout, s, *fonts);
  EXPECT_EQ(count(img, layout.keypad, colours::kButton), 0u);
  // Panel and label colours together cover every keypad pixel, so no button or other colour is
  // left.
  EXPECT_EQ(count(img, layout.keypad, colours::kFaultPanel) + count(img, layout.keypad, colours::kLabel),
            size_t(layout.keypad.w) * layout.keypad.h)
      << "a report too long for the panel is cut, never painted past it";
  EXPECT_GT(count(img, layout.keypad, colours::kLabel), 1000u);
}

TEST(WrapText, BreaksAtSpacesInsideWordsOnlyWhenItMustAndKeepsLineBreaks) {
  struct Case {
    std::u32string text;
    size_t columns;
    std::vector<std::u32string> want;
  };
  // An empty text is one empty line, and a trailing newline ends in an empty line. A word longer
  // than the columns is cut at the column count: "wakebell+0x40" splits after eight characters,
  // leaving "+0x40 at", exactly eight wide.
  const Case cases[] = {
      {U"", 10, {U""}},
      {U"short", 10, {U"short"}},
      {U"one two three", 7, {U"one two", U"three"}},
      {U"abcdefghij", 4, {U"abcd", U"efgh", U"ij"}},
      {U"a\nb\n", 4, {U"a", U"b", U""}},
      {U"pc wakebell+0x40 at", 8, {U"pc", U"wakebell", U"+0x40 at"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_text(c.text, c.columns), c.want);
}

TEST(Utf8, DecodesAndMarksBrokenBytes) {
  struct Case {
    std::string in;
    std::u32string want;
  };
  // Each broken sequence becomes one U+FFFD and decoding resumes at the byte that broke it, so the
  // "a" after a lone lead byte survives.
  const Case cases[] = {
      {"ab", U"ab"},
      {"\xD0\x91\xD1\x83", U"\u0411\u0443"},
      {"\xE2\x86\x90", U"\u2190"},
      {"\xF0\x9F\x94\x94", U"\U0001F514"},
      {"\xD0", U"\uFFFD"},            // cut short at the end
      {"\xD0" "a", U"\uFFFDa"},       // no continuation byte
      {"\x80z", U"\uFFFDz"},          // a continuation byte alone
      {"\xFF", U"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_utf32(c.in), c.want) << c.in;
}

TEST(Unzoom, GivesBackTheScreenOnlyWhenEveryBlockIsOneColour) {
  RgbaImage screen(5, 3);
  // Channels taken from the index make every screen pixel a different colour, so a misplaced block
  // shows.
  for (uint32_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = {uint8_t(i * 17), uint8_t(i), 7, 255};
  for (uint32_t zoom : {1u, 2u, 3u}) {
    Result<RgbaImage> back = unzoom(zoomed(screen, zoom), zoom);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, screen) << zoom;
  }
  RgbaImage smoothed = zoomed(screen, 3);
  // (14, 7) lies in the 3x3 block of screen pixel (4, 2), since 14 / 3 = 4 and 7 / 3 = 2; flipping
  // one bit of green gives that block two colours.
  smoothed.at(3 * 4 + 2, 3 * 2 + 1).g ^= 1;
  Result<RgbaImage> r = unzoom(smoothed, 3);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("pixel (4, 2)"), std::string::npos) << r.error();
  // A width of 7 does not divide by zoom 2, and a zoom of 0 is refused outright.
  EXPECT_FALSE(unzoom(RgbaImage(7, 6), 2));
  EXPECT_FALSE(unzoom(RgbaImage(4, 4), 0));
}

}  // namespace
