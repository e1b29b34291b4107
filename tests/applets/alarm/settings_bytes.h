// The 600 bytes of the alarm's default settings, laid out field by field from the item table
// rather than from the applet's own record, so that a wrong offset in either shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> default_settings_bytes() {
  std::vector<std::uint8_t> b(600, 0);
  auto u32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  };
  auto text = [&](size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); };
  auto header = [&](size_t at, std::uint32_t type, const std::string& name, std::uint32_t min,
                    std::uint32_t max) {
    u32(at, type);
    text(at + 4, name);
    u32(at + 36, min);
    u32(at + 40, max);
  };
  header(0, 5, "use", 0, 4);
  u32(44, 1);
  text(48, "file");
  text(80, "standard");
  text(112, "AlarmClockRing");
  text(144, "shortcut");
  header(176, 2, "melody", 0, 127);
  text(220, "0:\\Sounds\\alarm.mp3");
  header(348, 4, "shortcut", 0, 63);
  text(392, "ELSE_COUNT_DOWN");
  header(456, 1, "vibra power", 0, 100);
  u32(500, 50);
  header(504, 1, "sound volume", 0, 50);
  u32(548, 10);
  header(552, 11, "Set 1st profile", 0, 2);
  u32(596, 1);
  return b;
}
