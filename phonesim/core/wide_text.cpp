#include "wide_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "utf8.h"
#include "windows1251.h"

namespace phonesim {

namespace {

// The formatter's output: units gather in a small block and go to the text a block at a time,
// which costs less than growing the string unit by unit.
class Out {
 public:
  Out(std::u16string& text, Formatted& f, size_t max_len) : text_(text), f_(f), room_(max_len) {}
  bool full() const { return room_ == 0; }
  size_t room() const { return room_; }
  void put(char16_t c) {
    if (room_ == 0) {
      f_.truncated = true;
      return;
    }
    if (n_ == kBlock) flush();
    block_[n_++] = c;
    --room_;
  }
  void put8(std::string_view s) {
    for (unsigned char c : s) put(cp1251_to_unicode(c));
  }
  void flush() {
    text_.append(block_, n_);
    n_ = 0;
  }

 private:
  static constexpr size_t kBlock = 64;
  std::u16string& text_;
  Formatted& f_;
  size_t room_;
  size_t n_ = 0;
  char16_t block_[kBlock];
};

// A signed decimal padded to `width` with zeros (after the sign) or spaces (before it). Every
// message a name plugin answers formats numbers here, so no string is built on the way.
void put_decimal(Out& out, int32_t v, bool zero_pad, int width) {
  const int64_t wide = v;
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, wide < 0 ? -wide : wide).ptr;
  const int length = int(end - digits) + (wide < 0 ? 1 : 0);
  // A width may be up to 999; the room ends the padding first when it is shorter.
  const int pad = std::min<int64_t>(width > length ? width - length : 0, int64_t(out.room()) + 1);
  if (!zero_pad)
    for (int k = 0; k < pad; ++k) out.put(u' ');
  if (wide < 0) out.put(u'-');
  if (zero_pad)
    for (int k = 0; k < pad; ++k) out.put(u'0');
  for (const char* d = digits; d != end; ++d) out.put(char16_t(*d));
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
  Out out(text, f, max_len);
  size_t i = 0;
  while (i < format.size() && !out.full()) {
    const char c = format[i];
    if (c != '%') {
      const uint8_t b = uint8_t(c);
      out.put(b < 0x80 ? char16_t(b) : cp1251_to_unicode(b));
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
  out.flush();
  return f;
}

}  // namespace phonesim
