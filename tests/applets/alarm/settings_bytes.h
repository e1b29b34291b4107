// Settings items as bytes, laid out as config_layout.h tells (the one statement of the item
// layout), and the 600 bytes of the alarm's default settings. The alarm's block is laid out
// field by field from its item table (where each item starts, what it holds) rather than from
// the applet's own record, so that a wrong offset in either shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config_layout.h"

namespace settings_bytes {

inline void put_u32(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// An item's header at `at`: kind, name (cut to nothing; the caller gives one that fits), range.
inline void put_header(std::vector<std::uint8_t>& b, size_t at, std::uint32_t kind, const std::string& name,
                       std::int32_t min, std::int32_t max) {
  put_u32(b, at + kCfgTypeAt, kind);
  std::copy(name.begin(), name.end(), b.begin() + long(at + kCfgNameAt));
  put_u32(b, at + kCfgMinAt, std::uint32_t(min));
  put_u32(b, at + kCfgMaxAt, std::uint32_t(max));
}

// Appends one item: its header and `value_bytes` of value, zero but the first word, `value`.
inline void append_item(std::vector<std::uint8_t>& b, std::uint32_t kind, const std::string& name, std::int32_t min,
                        std::int32_t max, size_t value_bytes, std::uint32_t value = 0) {
  const size_t at = b.size();
  b.resize(at + kCfgHeaderBytes + value_bytes, 0);
  put_header(b, at, kind, name, min, max);
  if (value_bytes >= 4) put_u32(b, at + kCfgHeaderBytes, value);
}

}  // namespace settings_bytes

inline std::vector<std::uint8_t> default_settings_bytes() {
  using namespace settings_bytes;
  std::vector<std::uint8_t> b(600, 0);
  auto text = [&](size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); };
  put_header(b, 0, kCfgChoice, "use", 0, 4);
  put_u32(b, 44, 1);
  text(48, "file");
  text(80, "standard");
  text(112, "AlarmClockRing");
  text(144, "shortcut");
  put_header(b, 176, kCfgPath, "melody", 0, 127);
  text(220, "0:\\Sounds\\alarm.mp3");
  put_header(b, 348, kCfgText, "shortcut", 0, 63);
  text(392, "ELSE_COUNT_DOWN");
  put_header(b, 456, kCfgNumber, "vibra power", 0, 100);
  put_u32(b, 500, 50);
  put_header(b, 504, kCfgNumber, "sound volume", 0, 50);
  put_u32(b, 548, 10);
  put_header(b, 552, kCfgOnOff, "Set 1st profile", 0, 2);
  put_u32(b, 596, 1);
  return b;
}
