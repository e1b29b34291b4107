// Windows-1251, the 8-bit code of the phone's texts, one character at a time. The settings
// editor and the simulator both convert through this one table.
#pragma once

#include <cstdint>

namespace windows1251 {

// The character of a byte. The one byte the code leaves unassigned (0x98) becomes U+FFFD.
char16_t to_unicode(std::uint8_t byte);

// The byte of a character, or -1 for one that Windows-1251 lacks (U+FFFD included, so that no
// byte reads back as 0x98).
int from_unicode(char32_t c);

}  // namespace windows1251
