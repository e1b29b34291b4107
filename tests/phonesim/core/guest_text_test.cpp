// What reports show of an applet's texts: escapes for anything a terminal would obey, and long
// texts cut on a character boundary with their length named.
#include <gtest/gtest.h>

#include "guest_text.h"

using phonesim::cut_text;
using phonesim::escape_controls;

TEST(GuestText, ControlCharactersAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"4:\\VIze\\a.bcfg", "4:\\VIze\\a.bcfg"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nnext\r\t", "line\\x0anext\\x0d\\x09"},
      {"del\x7f", "del\\x7f"},
      {"Будильник €", "Будильник €"},           // UTF-8 stays as it is
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},          // C1 CSI in UTF-8
      {"\x9b" "2J \xff\xc3", "\\x9b2J \\xff\\xc3"},  // bytes that are no UTF-8
      {"\xed\xa0", "\\xed\\xa0"},                  // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(escape_controls(c.in), c.out) << c.in;
}

TEST(GuestText, LongTextsAreCutOnACharacterAndNameTheirLength) {
  EXPECT_EQ(cut_text("short", 8), "short");
  EXPECT_EQ(cut_text("12345678", 8), "12345678");
  EXPECT_EQ(cut_text("123456789", 8), "12345678... (9 bytes)");
  EXPECT_EQ(cut_text("абвгд", 5), "аб... (10 bytes)") << "not inside the third character";
  EXPECT_EQ(cut_text(std::string(65535, 'A')).size(), phonesim::kKeptTextBytes + std::string("... (65535 bytes)").size());
}
