#include "guest_text.h"

#include <cstdint>
#include <cstdio>

#include "utf8.h"

namespace phonesim {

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

std::string cut_text(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t end = max;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace phonesim
