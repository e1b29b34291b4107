/*
 * Converts between Windows-1251 bytes and UTF-8 one character at a time through the windows1251
 * tables: decoding never fails, while encoding stops at the first invalid UTF-8 or the first
 * character with no single-byte code.
 */
#include "cp1251.h"

#include <cstdio>

#include "utf8.h"
#include "windows1251.h"

namespace bcfg {

std::string cp1251_to_utf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) utf8::append(out, windows1251::to_unicode(uint8_t(ch)));
  return out;
}

bool utf8_to_cp1251(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    // `start` keeps the character's first byte, so the error can quote the whole sequence that
    // utf8::next consumed.
    const size_t start = i;
    char32_t c;
    if (!utf8::next(text, i, c)) {
      error = "not UTF-8 at byte " + std::to_string(start);
      return false;
    }
    const int b = windows1251::from_unicode(c);
    if (b < 0) {
      char code[16];
      // "%04X" pads to at least four hex digits, so 0xE4 prints as U+00E4.
      std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
      error = "'" + std::string(text.substr(start, i - start)) + "' (" + code + ") has no Windows-1251 code";
      return false;
    }
    out += char(b);
  }
  return true;
}

}  // namespace bcfg
