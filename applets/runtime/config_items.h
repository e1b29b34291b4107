// Settings blocks: an applet's settings as one chain of self-describing items, kept in the
// image as a load segment of its own (section .config, add_applet(... SETTINGS ...)) whose
// file data are the defaults, and on the phone as a settings file that holds the same bytes.
//
// Every item is a 44-byte header (kind, display name, range) followed by its value, so the
// file describes itself to an editor such as bcfg; the applet itself reads only the values.
// config_layout.h tells the layout; the records below are its C++ form.
//
//   #include "config_items.h"
//
//   struct Settings {
//     CfgChoice<3> mode;
//     CfgText<64> greeting;
//     CfgNumber volume;
//     CfgOnOff quiet;
//   };
//   static_assert(sizeof(Settings) == 144 + 108 + 48 + 48);  // no gaps between the items
//
//   [[gnu::section(".config")]] constinit Settings cfg = {
//       cfg_choice("mode", 1, {"off", "daily", "weekdays"}),
//       cfg_text<64>("greeting", "Good morning"),
//       cfg_number("volume", 0, 50, 10),
//       cfg_onoff("quiet at night", true),
//   };
//
//   int main() {
//     static const char* const paths[] = {"4:\\myapp\\settings.bcfg", "0:\\myapp\\settings.bcfg"};
//     cfg_load_or_create(cfg, paths);        // the file's values, or the defaults written out
//     if (cfg.volume.value > 20) ...         // values are read by field
//   }
//
// The builders are consteval: a name or text that does not fit its field, a range with min
// above max, or a default outside its range stops the compile with an error that names a
// cfg_error_... routine saying what is wrong.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "config_layout.h"

struct CfgItemHeader {
  uint32_t type;
  char name[kCfgNameBytes];  // zero-terminated, zero-filled
  int32_t min;
  int32_t max;
};
static_assert(offsetof(CfgItemHeader, type) == kCfgTypeAt);
static_assert(offsetof(CfgItemHeader, name) == kCfgNameAt);
static_assert(offsetof(CfgItemHeader, min) == kCfgMinAt);
static_assert(offsetof(CfgItemHeader, max) == kCfgMaxAt);
static_assert(sizeof(CfgItemHeader) == kCfgHeaderBytes);

struct CfgNumber {
  CfgItemHeader header;
  int32_t value;
};
static_assert(offsetof(CfgNumber, value) == kCfgHeaderBytes && sizeof(CfgNumber) == kCfgHeaderBytes + 4);

struct CfgOnOff {
  CfgItemHeader header;
  uint32_t value;
};
static_assert(offsetof(CfgOnOff, value) == kCfgHeaderBytes && sizeof(CfgOnOff) == kCfgHeaderBytes + 4);

// Bytes is the whole field, terminator included: texts of up to Bytes - 1 characters. A
// multiple of 4 keeps every item after it on a 4-byte boundary.
template <uint32_t Bytes>
struct CfgTextItem {
  static_assert(Bytes >= 4 && Bytes % 4 == 0, "a text field is a positive multiple of 4 bytes");
  CfgItemHeader header;
  char value[Bytes];
};
template <uint32_t Bytes>
using CfgText = CfgTextItem<Bytes>;
template <uint32_t Bytes>
using CfgPath = CfgTextItem<Bytes>;
static_assert(offsetof(CfgText<64>, value) == kCfgHeaderBytes && sizeof(CfgText<64>) == kCfgHeaderBytes + 64);

template <uint32_t Count>
struct CfgChoice {
  static_assert(Count >= 1, "a choice needs at least one text");
  CfgItemHeader header;
  int32_t index;
  char texts[Count][kCfgChoiceBytes];
};
static_assert(offsetof(CfgChoice<4>, index) == kCfgHeaderBytes && offsetof(CfgChoice<4>, texts) == kCfgHeaderBytes + 4 &&
              sizeof(CfgChoice<4>) == kCfgHeaderBytes + 4 + 4 * kCfgChoiceBytes);

// Reached only from a builder given a bad argument: never defined, and not constexpr, so the
// compile stops there and the error names the routine.
void cfg_error_name_longer_than_31_characters();
void cfg_error_text_longer_than_its_field();
void cfg_error_min_above_max();
void cfg_error_default_outside_range();
void cfg_error_choice_text_longer_than_31_characters();
void cfg_error_choice_index_outside_the_choices();

namespace cfg_detail {

consteval uint32_t length(const char* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Copies a zero-terminated text into a zero-filled field of `bytes` bytes; false if it does
// not fit with its terminator.
consteval bool fill(char* field, uint32_t bytes, const char* text) {
  const uint32_t n = length(text);
  if (n >= bytes) return false;
  for (uint32_t i = 0; i < bytes; ++i) field[i] = i < n ? text[i] : 0;
  return true;
}

}  // namespace cfg_detail

consteval CfgItemHeader cfg_header(CfgItemType type, const char* name, int32_t min, int32_t max) {
  CfgItemHeader h{};
  h.type = type;
  if (!cfg_detail::fill(h.name, kCfgNameBytes, name)) cfg_error_name_longer_than_31_characters();
  if (min > max) cfg_error_min_above_max();
  h.min = min;
  h.max = max;
  return h;
}

consteval CfgNumber cfg_number(const char* name, int32_t min, int32_t max, int32_t value) {
  if (value < min || value > max) cfg_error_default_outside_range();
  return CfgNumber{cfg_header(kCfgNumber, name, min, max), value};
}

consteval CfgOnOff cfg_onoff(const char* name, bool on) {
  return CfgOnOff{cfg_header(kCfgOnOff, name, 0, 2), on ? 1u : 0u};
}

// A text item of kind `type` (kCfgText, or kCfgPath for a file path).
template <uint32_t Bytes>
consteval CfgTextItem<Bytes> cfg_text(const char* name, const char* value, CfgItemType type = kCfgText) {
  CfgTextItem<Bytes> item{};
  item.header = cfg_header(type, name, 0, int32_t(Bytes - 1));
  if (!cfg_detail::fill(item.value, Bytes, value)) cfg_error_text_longer_than_its_field();
  return item;
}

template <uint32_t Bytes>
consteval CfgTextItem<Bytes> cfg_path(const char* name, const char* value) {
  return cfg_text<Bytes>(name, value, kCfgPath);
}

template <uint32_t Count>
consteval CfgChoice<Count> cfg_choice(const char* name, int32_t index, const char* const (&texts)[Count]) {
  CfgChoice<Count> item{};
  item.header = cfg_header(kCfgChoice, name, 0, int32_t(Count));
  if (index < 0 || uint32_t(index) >= Count) cfg_error_choice_index_outside_the_choices();
  item.index = index;
  for (uint32_t i = 0; i < Count; ++i)
    if (!cfg_detail::fill(item.texts[i], kCfgChoiceBytes, texts[i])) cfg_error_choice_text_longer_than_31_characters();
  return item;
}

// The builders' results, byte by byte where it matters.
static_assert(cfg_number("vibra power", 0, 100, 50).header.type == kCfgNumber);
static_assert(cfg_number("vibra power", 0, 100, 50).header.name[10] == 'r' &&
              cfg_number("vibra power", 0, 100, 50).header.name[11] == 0 &&
              cfg_number("vibra power", 0, 100, 50).header.name[31] == 0);
static_assert(cfg_number("n", -5, 5, -5).header.min == -5 && cfg_number("n", -5, 5, -5).value == -5);
static_assert(cfg_text<64>("shortcut", "ELSE").header.max == 63 &&
              cfg_text<64>("shortcut", "ELSE").header.type == kCfgText &&
              cfg_text<64>("shortcut", "ELSE").value[3] == 'E' &&
              cfg_text<64>("shortcut", "ELSE").value[4] == 0 && cfg_text<64>("s", "").value[63] == 0);
static_assert(cfg_path<128>("melody", "0:\\a.mp3").header.type == kCfgPath);
static_assert(cfg_choice("use", 1, {"file", "standard"}).header.max == 2 &&
              cfg_choice("use", 1, {"file", "standard"}).index == 1 &&
              cfg_choice("use", 1, {"file", "standard"}).texts[1][7] == 'd' &&
              cfg_choice("use", 1, {"file", "standard"}).texts[1][8] == 0);
static_assert(cfg_onoff("Set 1st profile", true).header.max == 2 && cfg_onoff("x", true).value == 1 &&
              cfg_onoff("x", false).value == 0);
// The longest name and text that fit.
static_assert(cfg_number("0123456789012345678901234567890", 0, 0, 0).header.name[30] == '0');
static_assert(cfg_text<4>("t", "abc").value[2] == 'c');

// Loads `block` (`bytes` long) from the first of `paths` as the alarm applet does, path by
// path in order:
// - a file that delivers at least `bytes` bytes whose item headers (and choice texts) are those
//   of the block is copied over the block, in one copy; its further bytes are left alone;
// - a file that delivers fewer bytes, or whose headers differ (a file of another layout), is
//   written over with the block as it stands, the defaults;
// - a missing file is created with the defaults;
// - a file that cannot be read at all, or cannot be written, is left as it is and the next
//   path is tried.
// Returns the index of the path that was loaded or written, or -1 when none worked (no
// memory for the read buffer, or every path failed); the block then keeps its defaults.
extern "C" int cfg_load_or_create_block(void* block, uint32_t bytes, const char* const* paths, uint32_t count);

/// Loads the settings block from the first path that holds a file of its layout, or writes its defaults there; the index of that path, or -1.
template <typename Block, uint32_t Count>
inline int cfg_load_or_create(Block& block, const char* const (&paths)[Count]) {
  return cfg_load_or_create_block(&block, sizeof(Block), paths, Count);
}

// Writes the settings block back to its file (the path it was loaded from), then reads the file
// back and compares: a write the file system cut short, or bytes that did not arrive, are told
// rather than taken for a save. The file is the one file of the settings, rewritten in place:
// after a failed save it may hold a mix of old and new values, which cfg_load_or_create takes
// as a file of another layout only when the item headers are damaged.
enum CfgSaveResult : int {
  kCfgSaved = 0,
  kCfgSaveNoFile = -1,      // the file does not open for writing (missing folder, read-only drive)
  kCfgSaveShortWrite = -2,  // fewer bytes written than the block has (disk full, a fault)
  kCfgSaveNoMemory = -3,    // no memory for reading back
  kCfgSaveDiffers = -4,     // the file read back is not the block
};
extern "C" int cfg_save_block(const void* block, uint32_t bytes, const char* path);

/// Writes the settings block back to `path`, reads it back and compares: kCfgSaved (0), or kCfgSaveNoFile, kCfgSaveShortWrite, kCfgSaveNoMemory, kCfgSaveDiffers when the file does not hold the block.
template <typename Block>
inline int cfg_save(const Block& block, const char* path) {
  return cfg_save_block(&block, sizeof(Block), path);
}
