/*
 * Cuts an applet's text to a byte bound without splitting a UTF-8 character, naming the full
 * length when it cuts.
 */
#include "guest_text.h"

#include <cstdint>

namespace phonesim {

std::string cut_text(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t end = max;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace phonesim
