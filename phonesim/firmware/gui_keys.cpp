/*
 * Converts between the phone's key names and codes through one fixed table. parse_key accepts a
 * table name, or an unsigned decimal or 0x-hex number that fits in 32 bits. describe_key gives the
 * name with its decimal code, or hex for unnamed codes.
 */
#include "gui_keys.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace phonesim {

namespace {

constexpr std::array<KeyName, 21> kKeys{{
    {"left_soft", 1},  {"right_soft", 4}, {"green", 11},  {"red", 12},    {"enter", 26},
    {"up", 59},        {"down", 60},      {"left", 61},   {"right", 62},  {"num0", 0x30},
    {"num1", 0x31},    {"num2", 0x32},    {"num3", 0x33}, {"num4", 0x34}, {"num5", 0x35},
    {"num6", 0x36},    {"num7", 0x37},    {"num8", 0x38}, {"num9", 0x39}, {"star", 0x2A},
    {"hash", 0x23},
}};

}  // namespace

std::span<const KeyName> key_names() { return kKeys; }

std::optional<uint32_t> parse_key(std::string_view text) {
  for (const KeyName& k : kKeys)
    if (k.name == text) return k.code;
  // Signs are rejected because strtoull would accept and negate them.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string s(hex ? text.substr(2) : text);
  // This catches "0x-5" and "0x+5" once the prefix is gone.
  if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  // Base 10 unless marked: "010" is ten, not an octal eight.
  const unsigned long long v = std::strtoull(s.c_str(), &end, hex ? 16 : 10);
  // A nonzero *end means trailing text, as in "12a" or "0x" alone, where only the "0" parses.
  // Values such as "0x100000000" are over the limit.
  if (errno || *end || v > UINT32_MAX) return std::nullopt;
  return uint32_t(v);
}

std::string describe_key(uint32_t code) {
  for (const KeyName& k : kKeys)
    if (k.code == code) return std::string(k.name) + " (" + std::to_string(code) + ")";
  char buf[24];
  std::snprintf(buf, sizeof buf, "key 0x%X", code);
  return buf;
}

}  // namespace phonesim
