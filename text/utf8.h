// UTF-8, as the host's consoles, files and command lines hold text, one character at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Appends the encoding of c (at most U+10FFFF; the caller replaces surrogates) to out.
void append(std::string& out, char32_t c);

// Decodes the character of `text` at byte `i` into c and moves `i` past it. False, with `i`
// left as it was, for a malformed sequence: a stray or missing continuation byte, a sequence cut
// short by the end, an overlong form, a surrogate or a value past U+10FFFF.
bool next(std::string_view text, std::size_t& i, char32_t& c);

// Control characters (C0, DEL, and C1 in UTF-8) and bytes that are no UTF-8 written as \xNN,
// so that printing the text cannot steer a terminal. Everything else, backslashes included,
// stays as it is.
std::string escape_controls(std::string_view text);

}  // namespace utf8
