#include "cp1251.h"

#include <cstdio>

namespace bcfg {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order, and 0x00..0x7F are ASCII. 0 marks 0x98,
// which has no character.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// One UTF-8 character from `text` at `i`, advancing `i`; false for a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
bool next_utf8(std::string_view text, size_t& i, char32_t& c) {
  const auto b0 = uint8_t(text[i]);
  int extra;
  char32_t min;
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (text.size() - i <= size_t(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = uint8_t(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  i += size_t(extra) + 1;
  return true;
}

int to_cp1251(char32_t c) {
  if (c < 0x80) return int(c);
  if (c >= 0x0410 && c <= 0x044F) return int(0xC0 + (c - 0x0410));
  for (int k = 0; k < 64; ++k)
    if (kHigh[k] != 0 && kHigh[k] == c) return 0x80 + k;
  return -1;
}

}  // namespace

std::string cp1251_to_utf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto b = uint8_t(ch);
    char32_t c = b < 0x80 ? b : b >= 0xC0 ? char32_t(0x0410 + (b - 0xC0)) : kHigh[b - 0x80];
    if (b >= 0x80 && c == 0) c = 0xFFFD;
    put_utf8(out, c);
  }
  return out;
}

bool utf8_to_cp1251(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    char32_t c;
    if (!next_utf8(text, i, c)) {
      error = "not UTF-8 at byte " + std::to_string(start);
      return false;
    }
    const int b = to_cp1251(c);
    if (b < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
      error = "'" + std::string(text.substr(start, i - start)) + "' (" + code + ") has no Windows-1251 code";
      return false;
    }
    out += char(b);
  }
  return true;
}

}  // namespace bcfg
