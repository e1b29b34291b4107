// Addresses and words in reports and traces: "0x0010A000" for a full word, "0x2C" for an offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace phonesim {

inline std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

inline std::string hex_short(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

}  // namespace phonesim
