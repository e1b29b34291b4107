// Texts that come from an applet (paths, names, drawn texts) on their way into what the
// simulator keeps and prints. An applet may hand over 65535 characters or terminal escape
// sequences; what is kept is cut to a bound with its full length named, and what reaches a
// terminal shows control characters as \x1b rather than sending them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8.h"

namespace phonesim {

// Bytes of an applet's text that a note, a log entry or a timeline event keeps.
constexpr size_t kKeptTextBytes = 256;
// Bytes of a service call's note in the trace (a text or path and a few words about it).
constexpr size_t kKeptNoteBytes = 512;

// Control characters and bytes that are no UTF-8 written as \xNN (utf8.h).
using utf8::escape_controls;

// The text cut to at most `max` bytes (on a UTF-8 boundary) followed by
// "... (N bytes)" naming its full length; a text that fits is returned unchanged.
std::string cut_text(std::string_view text, size_t max = kKeptTextBytes);

// Both: what a report shows of an applet's text.
inline std::string shown_text(std::string_view text, size_t max = kKeptTextBytes) {
  return escape_controls(cut_text(text, max));
}

}  // namespace phonesim
