// The phone's keys as the firmware reports them to a page: message 403 (a press) with the key
// code as parameter. No release message (404) follows a press: a press that closes the top page
// would otherwise hand the release to the page below, which never saw the press.
//
//   left_soft 1    right_soft 4   green 11   red 12   enter 26
//   up 59          down 60        left 61    right 62
//   num0..num9 0x30..0x39 ('0'..'9')         star 0x2A ('*')   hash 0x23 ('#')
//
// The right soft key (4) is the one that dismisses the alarm page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace phonesim {

constexpr int16_t kKeyPressCode = 403;

struct KeyName {
  std::string_view name;
  uint32_t code;
};

std::span<const KeyName> key_names();

// A key by name ("right_soft", "num5") or by code (decimal or 0x hex, any 32-bit value).
std::optional<uint32_t> parse_key(std::string_view text);

// "right_soft (4)", or "key 0x1234" for a code without a name.
std::string describe_key(uint32_t code);

}  // namespace phonesim
