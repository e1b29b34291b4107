// Windows-1251 and UTF-8 one character at a time: every byte of the code page both ways, and
// the UTF-8 forms at each length boundary and the malformed ones a reader must refuse.
#include <gtest/gtest.h>

#include <string>

#include "utf8.h"
#include "windows1251.h"

namespace {

TEST(Windows1251, EveryAssignedByteReadsBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;
    const char16_t c = windows1251::to_unicode(uint8_t(b));
    EXPECT_NE(c, u'\uFFFD') << "byte " << b;
    EXPECT_EQ(windows1251::from_unicode(c), b) << "byte " << b;
  }
}

struct CharCase {
  int byte;  // -1: no byte
  char32_t c;
};

class Windows1251Char : public ::testing::TestWithParam<CharCase> {};

TEST_P(Windows1251Char, MapsAsTheCodePageSays) {
  const CharCase& k = GetParam();
  EXPECT_EQ(windows1251::from_unicode(k.c), k.byte);
  if (k.byte >= 0) {
    EXPECT_EQ(char32_t(windows1251::to_unicode(uint8_t(k.byte))), k.c);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Windows1251Char,
    ::testing::Values(CharCase{0x00, 0}, CharCase{0x7F, 0x7F}, CharCase{0xC0, U'А'}, CharCase{0xFF, U'я'},
                      CharCase{0xA8, U'Ё'}, CharCase{0xB8, U'ё'}, CharCase{0x88, U'€'}, CharCase{0xB9, U'№'},
                      CharCase{0xA0, 0xA0}, CharCase{0x80, U'Ђ'}, CharCase{0xBF, U'ї'},
                      CharCase{-1, 0xFFFD},    // what 0x98 reads as never writes back as 0x98
                      CharCase{-1, 0x0100}, CharCase{-1, 0x0450}, CharCase{-1, 0x20AD}, CharCase{-1, 0x10FFFF}));

struct Utf8Case {
  char32_t c;
  std::string bytes;
};

class Utf8Boundary : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Boundary, EncodesAndDecodesBack) {
  std::string out = "x";
  utf8::append(out, GetParam().c);
  EXPECT_EQ(out.substr(1), GetParam().bytes);
  size_t i = 1;
  char32_t back = 0;
  ASSERT_TRUE(utf8::next(out, i, back));
  EXPECT_EQ(back, GetParam().c);
  EXPECT_EQ(i, out.size());
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Boundary,
                         ::testing::Values(Utf8Case{0, std::string(1, '\0')}, Utf8Case{0x7F, "\x7F"},
                                           Utf8Case{0x80, "\xC2\x80"}, Utf8Case{0x7FF, "\xDF\xBF"},
                                           Utf8Case{0x800, "\xE0\xA0\x80"}, Utf8Case{0xFFFD, "\xEF\xBF\xBD"},
                                           Utf8Case{0xFFFF, "\xEF\xBF\xBF"}, Utf8Case{0x10000, "\xF0\x90\x80\x80"},
                                           Utf8Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}));

class Utf8Malformed : public ::testing::TestWithParam<std::string> {};

TEST_P(Utf8Malformed, IsRefusedWithoutMoving) {
  const std::string text = "a" + GetParam();
  size_t i = 1;
  char32_t c = 0;
  EXPECT_FALSE(utf8::next(text, i, c));
  EXPECT_EQ(i, 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Malformed,
                         ::testing::Values("\x80",              // a continuation byte on its own
                                           "\xC0\x80",          // overlong NUL
                                           "\xE0\x80\xBF",      // overlong
                                           "\xF0\x8F\xBF\xBF",  // overlong
                                           "\xED\xA0\x80",      // a surrogate
                                           "\xF4\x90\x80\x80",  // past U+10FFFF
                                           "\xE2\x82",          // cut short by the end
                                           "\xE2\x28\xA1",      // a continuation missing
                                           "\xF8\x88\x80\x80\x80", "\xFF", ""));

}  // namespace
