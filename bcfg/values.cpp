/*
 * Turns a settings item's stored bytes into UTF-8 text, checks them against the item's header, and
 * writes them back from text. Numbers, choices and on/off values live in a 32-bit word at
 * value_offset. Paths and texts are zero-terminated Windows-1251 strings of at most value_bytes.
 * value_text and range_problem only read. set_value checks the whole input before it writes, so a
 * refusal leaves the bytes untouched.
 */
#include "values.h"

#include <charconv>
#include <cstring>

#include "cp1251.h"

namespace bcfg {
namespace {

// Only ASCII letters change, so Windows-1251 and UTF-8 bytes above 127 pass through as they are;
// +32 maps 'A' (65) to 'a' (97).
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool parse_int(const std::string& text, int64_t& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars refuses a leading '+', so it is skipped here and "+5" reads as 5.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, out);
  // first != last refuses "" and a lone "+"; end == last refuses trailing text such as "5x"; a
  // value beyond int64 fails through ec.
  return ec == std::errc() && end == last && first != last;
}

std::string text_of(const Item& item, std::span<const uint8_t> bytes) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data() + item.value_offset);
  // strnlen stops at the first zero or after value_bytes, so a field filled to its end without a
  // zero still gives value_bytes characters.
  return std::string(begin, strnlen(begin, item.value_bytes));
}

}  // namespace

// The first word of a number, choice or on/off value. A text field may be shorter than a
// word, so texts never come here.
uint32_t word_of(const Item& item, std::span<const uint8_t> bytes) {
  return item.kind == kPath || item.kind == kText ? 0 : read_u32(bytes, item.value_offset);
}

std::string value_text(const Item& item, std::span<const uint8_t> bytes) {
  const uint32_t word = word_of(item, bytes);
  switch (item.kind) {
    case kNumber:
      return std::to_string(int32_t(word));
    case kPath:
    case kText:
      return cp1251_to_utf8(text_of(item, bytes));
    case kChoice:
      // The signed compare makes a word such as 0xFFFFFFFF read as -1, which falls through to the
      // number form "-1" rather than indexing the choices.
      if (int32_t(word) >= 0 && int64_t(int32_t(word)) < int64_t(item.choices.size()))
        return cp1251_to_utf8(item.choices[word]);
      return std::to_string(int32_t(word));
    case kOnOff:
      return word ? "on" : "off";
  }
  return "";
}

std::string range_problem(const Item& item, std::span<const uint8_t> bytes) {
  const int32_t v = int32_t(word_of(item, bytes));
  // The word is read as signed, so 0x80000000 is -2147483648 and is compared that way against
  // min..max.
  if (item.kind == kNumber && (v < item.min || v > item.max))
    return std::to_string(v) + " is outside " + std::to_string(item.min) + ".." + std::to_string(item.max);
  if (item.kind == kChoice && (v < 0 || int64_t(v) >= int64_t(item.choices.size())))
    return "index " + std::to_string(v) + " names no choice";
  return "";
}

std::string range_text(const Item& item) {
  switch (item.kind) {
    case kNumber:
      return std::to_string(item.min) + ".." + std::to_string(item.max);
    case kPath:
    case kText:
      return "up to " + std::to_string(item.max) + " bytes";
    case kChoice: {
      std::string out;
      for (size_t i = 0; i < item.choices.size(); ++i) out += (i ? "|" : "") + cp1251_to_utf8(item.choices[i]);
      return out;
    }
    case kOnOff:
      return "on|off";
  }
  return "";
}

bool set_value(const Item& item, const std::string& text, std::span<uint8_t> bytes, std::string& error) {
  const std::string who = "'" + cp1251_to_utf8(item.name) + "': ";
  switch (item.kind) {
    case kNumber: {
      int64_t v;
      if (!parse_int(text, v)) {
        error = who + "'" + text + "' is not a whole number";
        return false;
      }
      // The check runs on the 64-bit value before the cast, so "5000000000" is refused instead of
      // wrapping into 32 bits.
      if (v < item.min || v > item.max) {
        error = who + text + " is outside " + std::to_string(item.min) + ".." + std::to_string(item.max);
        return false;
      }
      write_u32(bytes, item.value_offset, uint32_t(int32_t(v)));
      return true;
    }
    case kPath:
    case kText: {
      std::string stored, why;
      if (!utf8_to_cp1251(text, stored, why)) {
        error = who + why;
        return false;
      }
      // A zero byte would end the text early when it is read back through strnlen.
      if (stored.find('\0') != std::string::npos) {
        error = who + "a text cannot hold a zero character";
        return false;
      }
      // The limit counts bytes after conversion: a Cyrillic letter takes two bytes in UTF-8 but
      // one byte here.
      if (stored.size() > size_t(item.max)) {
        error = who + "the text takes " + std::to_string(stored.size()) + " bytes, more than its " +
                std::to_string(item.max);
        return false;
      }
      // The same text again leaves the field as it is, bytes after its zero included, so a
      // file that is only read back and written again keeps its bytes.
      if (stored == text_of(item, bytes)) return true;
      uint8_t* field = bytes.data() + item.value_offset;
      // Clearing the whole field first removes what was left of a longer old text.
      std::memset(field, 0, item.value_bytes);
      std::memcpy(field, stored.data(), stored.size());
      return true;
    }
    case kChoice: {
      int64_t index;
      // Text that parses as a number is always taken as an index and is never matched against the
      // choices' texts.
      if (parse_int(text, index)) {
        if (index < 0 || index >= int64_t(item.choices.size())) {
          error = who + "index " + text + " is outside 0.." + std::to_string(int64_t(item.choices.size()) - 1);
          return false;
        }
      } else {
        index = -1;
        // When several choices match under same_name, the first one wins.
        for (size_t i = 0; i < item.choices.size() && index < 0; ++i)
          if (same_name(text, item.choices[i])) index = int64_t(i);
        if (index < 0) {
          error = who + "'" + text + "' is none of the choices: " + range_text(item);
          return false;
        }
      }
      write_u32(bytes, item.value_offset, uint32_t(index));
      return true;
    }
    case kOnOff: {
      // Lowering the case lets "ON" and "True" count as on.
      const std::string v = lower_ascii(text);
      if (v == "on" || v == "1" || v == "true") {
        // Any nonzero word is on; one that is already on stays as it is, so a file that is
        // only read back and written again keeps its bytes.
        if (read_u32(bytes, item.value_offset) == 0) write_u32(bytes, item.value_offset, 1);
        return true;
      }
      if (v == "off" || v == "0" || v == "false") {
        write_u32(bytes, item.value_offset, 0);
        return true;
      }
      error = who + "'" + text + "' is not on, off, 1, 0, true or false";
      return false;
    }
  }
  // Reached only when kind holds none of the five handled kinds.
  error = who + "unknown kind";
  return false;
}

}  // namespace bcfg
