// A settings file or block: a chain of items, each a 44-byte header (kind, display name,
// range) followed by its value, all little-endian, as the applet runtime lays them out
// (config_layout.h, which tells each field and kind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config_layout.h"

namespace bcfg {

enum Kind : uint32_t { kNumber = kCfgNumber, kPath = kCfgPath, kText = kCfgText, kChoice = kCfgChoice, kOnOff = kCfgOnOff };

constexpr size_t kHeaderBytes = kCfgHeaderBytes;
constexpr size_t kNameBytes = kCfgNameBytes;
constexpr size_t kChoiceBytes = kCfgChoiceBytes;

struct Item {
  size_t offset = 0;  // of the header
  uint32_t kind = 0;
  std::string name;  // Windows-1251 bytes, without the terminator
  int32_t min = 0;
  int32_t max = 0;
  size_t value_offset = 0;
  size_t value_bytes = 0;             // the whole value: the text field, or index and choice texts
  std::vector<std::string> choices;  // Windows-1251 bytes, kind 5 only
};

struct Chain {
  std::vector<Item> items;
  size_t end = 0;  // where the chain ends; bytes from here on belong to no item
};

struct ParseError {
  size_t offset = 0;
  std::string reason;
};

enum class ChainEnd {
  // The items must fill the bytes exactly (an image's settings block).
  Exact,
  // The chain may end before the bytes do, where a zero word stands in place of a kind (zero
  // padding, or whatever a longer file carries after its settings): those bytes are kept.
  ZeroKindOrEnd,
};

// Parses the bytes whole: either every byte up to `Chain::end` is a well-formed item, or the
// error names the offset and the reason. A chain holds at least one item.
std::optional<ParseError> parse_chain(std::span<const uint8_t> bytes, ChainEnd end, Chain& chain);

// Whether UTF-8 `text` names the Windows-1251 `stored`, ignoring case (ASCII and Cyrillic).
bool same_name(const std::string& text, const std::string& stored);
// The one item named `name` (UTF-8), compared as same_name does. When there is none, or more
// than one (a name that would not say which), nullptr, and `error` says so.
const Item* find_item(const Chain& chain, const std::string& name, std::string& error);
// "the items are: a, b, c", for messages.
std::string item_names(const Chain& chain);

const char* kind_name(uint32_t kind);

uint32_t read_u32(std::span<const uint8_t> bytes, size_t at);
void write_u32(std::span<uint8_t> bytes, size_t at, uint32_t value);

}  // namespace bcfg
