/*
 * Encodes and decodes one code point at a time; next accepts only well-formed sequences.
 * escape_controls uses next, through utf8_length, to find whole characters. It escapes C0
 * controls, DEL, C1 controls and every byte that does not begin a valid sequence, and copies
 * everything else unchanged.
 */
#include "utf8.h"

#include <cstdint>
#include <cstdio>

namespace utf8 {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t utf8_length(std::string_view text, size_t i) {
  size_t end = i;
  char32_t c;
  return utf8::next(text, end, c) ? end - i : 0;
}

void append_escaped(std::string& out, uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", b);
  out += buf;
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = uint8_t(text[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        append_escaped(out, b);
      else
        out += char(b);
      ++i;
      continue;
    }
    const size_t n = utf8_length(text, i);
    // U+0080..U+009F are the C1 controls, which some terminals obey as ESC sequences.
    if (n == 0 || (n == 2 && b == 0xC2 && uint8_t(text[i + 1]) < 0xA0)) {
      const size_t k = n ? n : 1;
      for (size_t j = 0; j < k; ++j) append_escaped(out, uint8_t(text[i + j]));
      i += k;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // For example, c=0x7FF gives 0xC0|0x1F = 0xDF, then 0x80|0x3F = 0xBF.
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

bool next(std::string_view text, std::size_t& i, char32_t& c) {
  if (i >= text.size()) return false;
  const auto b0 = std::uint8_t(text[i]);
  int extra;
  char32_t value, min;
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, value = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // Needs extra bytes after the lead byte. For "\xE2\x82" at i=0, the size is 2 and 2 <= 2, so it
  // is refused as cut short.
  if (text.size() - i <= std::size_t(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = std::uint8_t(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: "\xC0\x80" decodes to 0, which is below 0x80.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return false;
  c = value;
  // i advances only here, so every false return leaves it unchanged.
  i += std::size_t(extra) + 1;
  return true;
}

}  // namespace utf8
