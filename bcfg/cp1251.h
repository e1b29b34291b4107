// Windows-1251, the 8-bit code of the phone's texts, to and from UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bcfg {

// The bytes as UTF-8; a byte that Windows-1251 leaves undefined (0x98) becomes U+FFFD.
std::string cp1251_to_utf8(std::string_view bytes);

// UTF-8 text as Windows-1251 bytes into `out`. On failure returns false and says why in
// `error`: text that is not UTF-8, or the first character that Windows-1251 lacks.
bool utf8_to_cp1251(std::string_view text, std::string& out, std::string& error);

}  // namespace bcfg
