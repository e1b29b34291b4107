/*
 * Parses a byte image of configuration items laid end to end and gives raw little-endian access to
 * its words. Each item is a kHeaderBytes header carrying its kind, a zero-terminated name, min and
 * max at the kCfg*At offsets, followed at once by a value area whose size depends on the kind.
 * parse_chain walks the items in order, checks each one against the bytes left, and either fills a
 * Chain or returns a ParseError naming the byte offset at fault. find_item then looks items up by
 * name, case-folded in Windows-1251. Names stay in Windows-1251 and are converted to UTF-8 only
 * for messages.
 */
#include "chain.h"

#include <cstdio>
#include <cstring>

#include "cp1251.h"

namespace bcfg {
namespace {

// Uppercase digits behind "0x", so that kind 255 reads "0xFF"; used only inside error messages.
std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// A zero-terminated text in a field of `bytes` bytes, or nothing when no zero is in it.
std::optional<std::string> field_text(std::span<const uint8_t> bytes, size_t at, size_t field) {
  // memchr searches only the field's own bytes, so an unterminated field gives nullopt instead of
  // a text read past its end. Callers check first that at + field lies inside bytes.
  const auto* begin = bytes.data() + at;
  const void* zero = std::memchr(begin, 0, field);
  if (!zero) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(begin), static_cast<const uint8_t*>(zero) - begin);
}

// Windows-1251 folded to one case: ASCII and the Cyrillic letters, Ё and ё included.
std::string folded(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& ch : out) {
    auto b = uint8_t(ch);
    // ASCII 'A'..'Z' and 0xC0..0xDF each move up by 32 to their small letters (0xC0 becomes 0xE0);
    // 0xA8 becomes 0xB8. Every other byte is kept as it is.
    if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
    else if (b >= 0xC0 && b <= 0xDF) b = uint8_t(b + 32);
    else if (b == 0xA8) b = 0xB8;
    ch = char(b);
  }
  return out;
}

}  // namespace

uint32_t read_u32(std::span<const uint8_t> bytes, size_t at) {
  // Little-endian, with bytes[at] lowest: the bytes 01 02 00 00 read as 0x0201, which is 513.
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

void write_u32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

const char* kind_name(uint32_t kind) {
  switch (kind) {
    case kNumber: return "number";
    case kPath: return "path";
    case kText: return "text";
    case kChoice: return "choice";
    case kOnOff: return "on/off";
  }
  return "unknown";
}

std::optional<ParseError> parse_chain(std::span<const uint8_t> bytes, ChainEnd end, Chain& chain) {
  chain = Chain{};
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    // With ZeroKindOrEnd, the first item is always parsed. After it, a zero word ends the chain,
    // and so do the last one to three bytes of the image when all of them are zero.
    if (end == ChainEnd::ZeroKindOrEnd && !chain.items.empty()) {
      bool zero_word = true;
      for (size_t i = 0; i < 4 && i < left; ++i) zero_word = zero_word && bytes[at + i] == 0;
      if (zero_word) break;
    }
    if (left < kHeaderBytes)
      return ParseError{at, "cut short: " + std::to_string(left) + " bytes where a " +
                                std::to_string(kHeaderBytes) + "-byte item header belongs"};
    Item item;
    item.offset = at;
    item.kind = read_u32(bytes, at + kCfgTypeAt);
    // kind_name answers "unknown" for every kind outside its switch, so that one switch decides
    // which kinds are valid.
    if (std::string(kind_name(item.kind)) == "unknown")
      return ParseError{at, "unknown kind " + std::to_string(item.kind) + " (" + hex(item.kind) + ")"};
    auto name = field_text(bytes, at + kCfgNameAt, kNameBytes);
    if (!name) return ParseError{at + kCfgNameAt, "the item's name has no zero within its 32 bytes"};
    item.name = *name;
    item.min = int32_t(read_u32(bytes, at + kCfgMinAt));
    item.max = int32_t(read_u32(bytes, at + kCfgMaxAt));
    const std::string who = "item '" + cp1251_to_utf8(item.name) + "': ";
    if (item.min > item.max)
      return ParseError{at + kCfgMinAt, who + "min " + std::to_string(item.min) + " is above max " + std::to_string(item.max)};
    item.value_offset = at + kHeaderBytes;
    // Number and on/off items need a 4-byte value, path and text items max + 1 bytes, and choice
    // items a 4-byte word plus max texts of kChoiceBytes. For example, max 3 gives 4 + 3 * 32 =
    // 100 bytes.
    const size_t room = left - kHeaderBytes;
    // 64-bit arithmetic: max comes from the file and may be anything up to 2^31 - 1.
    uint64_t need = 4;
    if (item.kind == kPath || item.kind == kText) {
      if (item.max < 0) return ParseError{at + kCfgMaxAt, who + "a text field of max + 1 bytes needs max 0 or more"};
      need = uint64_t(item.max) + 1;
    } else if (item.kind == kChoice) {
      if (item.max < 0) return ParseError{at + kCfgMaxAt, who + "a choice list needs max, its length, 0 or more"};
      need = 4 + uint64_t(item.max) * kChoiceBytes;
    }
    if (need > room) {
      const char* what = item.kind == kChoice ? "its choice list" : item.kind == kNumber || item.kind == kOnOff
                                                                        ? "its value"
                                                                        : "its text field";
      return ParseError{item.value_offset, who + what + " of " + std::to_string(need) + " bytes runs past the end (" +
                                               std::to_string(room) + " bytes left)"};
    }
    item.value_bytes = size_t(need);
    if (item.kind == kPath || item.kind == kText) {
      if (!field_text(bytes, item.value_offset, item.value_bytes))
        return ParseError{item.value_offset, who + "the text has no zero within its " +
                                                 std::to_string(item.value_bytes) + "-byte field"};
    } else if (item.kind == kChoice) {
      // max is the number of choices. Text i starts after the leading word, so with 32-byte
      // choices text 2 is at value_offset + 4 + 64.
      for (int32_t i = 0; i < item.max; ++i) {
        const size_t text_at = item.value_offset + 4 + size_t(i) * kChoiceBytes;
        auto text = field_text(bytes, text_at, kChoiceBytes);
        if (!text)
          return ParseError{text_at, who + "choice text " + std::to_string(i) + " has no zero within its 32 bytes"};
        item.choices.push_back(*text);
      }
    }
    // The next header follows the value area directly, with no padding in between.
    at = item.value_offset + item.value_bytes;
    chain.items.push_back(std::move(item));
  }
  // An image without any item is an error. An empty image and one that starts with a zero word get
  // different messages, though ZeroKindOrEnd never stops before the first item.
  if (chain.items.empty()) return ParseError{0, bytes.empty() ? "empty: no items" : "no items before the zero word"};
  // end is the offset just past the last item's value, which is also where a stopping zero word
  // begins.
  chain.end = at;
  return std::nullopt;
}

bool same_name(const std::string& text, const std::string& stored) {
  std::string wanted, error;
  // A name that does not convert to Windows-1251 never matches. Otherwise both sides are folded,
  // so "ИМЯ" and "имя" are the same name.
  return utf8_to_cp1251(text, wanted, error) && folded(wanted) == folded(stored);
}

const Item* find_item(const Chain& chain, const std::string& name, std::string& error) {
  // Every item is scanned, so that a second match is reported instead of returning the first.
  // error is written only when nullptr is returned.
  const Item* found = nullptr;
  for (const Item& item : chain.items) {
    if (!same_name(name, item.name)) continue;
    if (found) {
      error = "more than one item is named '" + name + "'";
      return nullptr;
    }
    found = &item;
  }
  if (!found) error = "no item '" + name + "'; " + item_names(chain);
  return found;
}

std::string item_names(const Chain& chain) {
  std::string out = "the items are:";
  for (size_t i = 0; i < chain.items.size(); ++i)
    out += (i ? ", '" : " '") + cp1251_to_utf8(chain.items[i].name) + "'";
  return out;
}

}  // namespace bcfg
