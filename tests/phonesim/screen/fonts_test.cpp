// The font table on Debian's Terminus faces: every id renders Latin and Cyrillic within its
// line, and a missing font file stops the start with a message that says what to install.
#include <gtest/gtest.h>

#include "fonts.h"
#include "text_painter.h"

using namespace phonesim;

TEST(Fonts, EveryTableFontDrawsLatinAndCyrillicInsideItsLine) {
  auto fonts = Fonts::open(Fonts::default_dir());
  ASSERT_TRUE(fonts) << fonts.error();
  for (const FontSpec& s : kFontTable) {
    for (char32_t c : std::u32string(U"AgЖБйЁ09:")) {
      const Glyph& g = (*fonts)->glyph(s.id, c);
      EXPECT_FALSE(g.missing) << "font " << s.id << " U+" << std::hex << uint32_t(c);
      EXPECT_GT(g.advance, 0);
      EXPECT_GE(g.top, 0) << "font " << s.id;
      EXPECT_LE(g.top + g.rows, s.height) << "font " << s.id << " U+" << std::hex << uint32_t(c);
    }
  }
  EXPECT_LE(Fonts::find(7)->height, 15) << "the alarm page's rows are 15 pixels apart";
  EXPECT_EQ(Fonts::find(10), nullptr);
  EXPECT_EQ(Fonts::find(-1), nullptr);
}

TEST(Fonts, AMissingFontFileIsNamedWithThePackageThatHasIt) {
  auto fonts = Fonts::open("/nonexistent/fonts");
  ASSERT_FALSE(fonts);
  EXPECT_NE(fonts.error().find("/nonexistent/fonts/terminus-normal.otb"), std::string::npos) << fonts.error();
  EXPECT_NE(fonts.error().find("fonts-terminus-otb"), std::string::npos) << fonts.error();
}

TEST(TextPainter, SurrogatePairsJoinAndLoneHalvesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16_to_utf32(u"a\U0001F600b"), U"a\U0001F600b");
  EXPECT_EQ(utf16_to_utf32(std::u16string{u'a', char16_t(0xD800), u'b'}), U"a\uFFFDb");
  EXPECT_EQ(utf16_to_utf32(std::u16string{char16_t(0xDC00)}), U"\uFFFD");
}
