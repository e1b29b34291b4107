#include "wide_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "utf8.h"
#include "windows1251.h"

namespace phonesim {

namespace {

class Out {
 public:
  Out(std::u16string& text, Formatted& f, size_t max_len)
      : text_(text), f_(f), end_(text.size() + max_len) {}
  bool full() const { return text_.size() >= end_; }
  size_t room() const { return end_ - text_.size(); }
  void put(char16_t c) {
    if (full()) {
      f_.truncated = true;
      return;
    }
    text_.push_back(c);
  }
  // Units in one go, as many as there is room for.
  void put_run(const char16_t* units, size_t n) {
    const size_t k = std::min(n, room());
    text_.append(units, k);
    if (k < n) f_.truncated = true;
  }
  void put8(std::string_view s) {
    for (unsigned char c : s) put(cp1251_to_unicode(c));
  }

 private:
  std::u16string& text_;
  Formatted& f_;
  size_t end_;
};

// A signed decimal padded to `width` with zeros (after the sign) or spaces (before it). Every
// message a name plugin answers formats numbers here, so no string is built on the way.
void put_decimal(Out& out, int32_t v, bool zero_pad, int width) {
  const int64_t wide = v;
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, wide < 0 ? -wide : wide).ptr;
  const int length = int(end - digits) + (wide < 0 ? 1 : 0);
  // The width may be up to 999: the padding goes out in pieces.
  auto pad = [&](char16_t c, int n) {
    char16_t run[32];
    std::fill_n(run, 32, c);
    for (; n > 0; n -= 32) out.put_run(run, size_t(std::min(n, 32)));
  };
  if (!zero_pad) pad(u' ', width - length);
  if (wide < 0) out.put(u'-');
  if (zero_pad) pad(u'0', width - length);
  char16_t units[16];
  const char16_t* u = std::copy(static_cast<const char*>(digits), end, units);
  out.put_run(units, size_t(u - units));
}

}  // namespace

char16_t cp1251_to_unicode(uint8_t byte) { return windows1251::to_unicode(byte); }

std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  append_utf8(out, text);
  return out;
}

void append_utf8(std::string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Runs of ASCII, most of what applets write, go across in one step.
    size_t j = i;
    while (j < text.size() && text[j] < 0x80) ++j;
    if (j > i) {
      const size_t at = out.size();
      out.resize(at + (j - i));
      std::transform(text.begin() + i, text.begin() + j, out.begin() + at, [](char16_t c) { return char(c); });
      i = j;
      if (i == text.size()) break;
    }
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // half a pair: the guest's units need not be well-formed UTF-16
    }
    utf8::append(out, c);
  }
}

Result<Formatted> format_wide(std::u16string& text, std::string_view format, size_t max_len, const FormatSource& src) {
  Formatted f;
  text.reserve(text.size() + std::min(max_len, format.size() + 16));
  Out out(text, f, max_len);
  size_t i = 0;
  while (i < format.size() && !out.full()) {
    const char c = format[i];
    if (c != '%') {
      out.put(cp1251_to_unicode(uint8_t(c)));
      ++i;
      continue;
    }
    // "%" [0] [width] conversion
    size_t j = i + 1;
    bool zero = false;
    if (j < format.size() && format[j] == '0') {
      zero = true;
      ++j;
    }
    int width = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100)
      width = width * 10 + (format[j++] - '0');
    const char conv = j < format.size() ? format[j] : '\0';
    if (conv == 'd' || conv == 'i') {
      Result<uint32_t> v = src.next_value();
      if (!v) return Error{v.error()};
      ++f.values_used;
      put_decimal(out, int32_t(*v), zero, width);
      i = j + 1;
    } else if (conv == 't') {
      Result<uint32_t> v = src.next_value();
      if (!v) return Error{v.error()};
      ++f.values_used;
      Result<std::string> t = src.read_text(*v, out.room() + 1);
      if (!t) return Error{t.error()};
      out.put8(*t);
      i = j + 1;
    } else if (conv == '%' && j == i + 1) {
      out.put(u'%');
      i = j + 1;
    } else {
      // Not a conversion we know: the text stands as written.
      out.put(u'%');
      ++i;
    }
  }
  if (i < format.size()) f.truncated = true;
  return f;
}

}  // namespace phonesim
