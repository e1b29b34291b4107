// An item's value: shown as text, checked against its header, and set from text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "chain.h"

namespace bcfg {

// The first word of a number, choice or on/off value; 0 for a text.
uint32_t word_of(const Item& item, std::span<const uint8_t> bytes);

// The value as UTF-8 text: a number, the text, the choice's text (or its index when outside
// the choices), "on" or "off".
std::string value_text(const Item& item, std::span<const uint8_t> bytes);

// Empty when the value lies within what the header allows, else what is wrong with it.
std::string range_problem(const Item& item, std::span<const uint8_t> bytes);

// The range or the choices, for the table: "0..100", "up to 127 bytes", "file|standard".
std::string range_text(const Item& item);

// Sets the item's value in `bytes` from UTF-8 text:
//   number: a decimal within min..max;
//   path, text: at most max bytes in Windows-1251, then zero-filled;
//   choice: an index or a choice's text, case-insensitively;
//   on/off: on, off, 1, 0, true or false.
// On a refusal `bytes` is unchanged and `error` says why.
bool set_value(const Item& item, const std::string& text, std::span<uint8_t> bytes, std::string& error);

}  // namespace bcfg
