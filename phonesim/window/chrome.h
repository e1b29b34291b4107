// Everything in the window except the phone's screen: the keypad, the status lines and, once
// the run has stopped, the fault report. Painted on the host into one picture with the same
// bitmap fonts the phone's screen uses, so that what the window shows can be checked pixel by
// pixel without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fonts.h"
#include "image.h"
#include "keypad.h"
#include "status_lines.h"

namespace phonesim::window {

struct ChromeState {
  StatusLines status;
  std::optional<uint32_t> lit_key;  // the button shown pressed
  std::string fault;                // the fault report; empty while the run goes on
  uint32_t keypad_permille = 1000;  // the keypad labels' brightness (lights.h)
  bool vibrating = false;           // a frame around the screen says the phone vibrates
  bool operator==(const ChromeState&) const = default;
};

namespace colours {
inline constexpr Rgba kBackground{36, 38, 44, 255};
inline constexpr Rgba kButton{78, 82, 92, 255};
inline constexpr Rgba kLit{200, 206, 222, 255};
inline constexpr Rgba kCall{36, 120, 56, 255};
inline constexpr Rgba kEnd{150, 40, 40, 255};
inline constexpr Rgba kLabel{255, 255, 255, 255};
inline constexpr Rgba kLitLabel{0, 0, 0, 255};
inline constexpr Rgba kHint{170, 174, 186, 255};
inline constexpr Rgba kStatus{224, 224, 224, 255};
inline constexpr Rgba kFaultPanel{96, 16, 16, 255};
inline constexpr Rgba kVibration{255, 170, 0, 255};
}  // namespace colours

// The font ids used: 7 (8x14) for the labels and 4 (6x12) for hints, status and the report.
inline constexpr int32_t kLabelFont = 7, kSmallFont = 4;

// The frame drawn around the screen while the phone vibrates, kVibrationFrame pixels wide in the
// margin: steady, so that a scripted window shows the same on every machine.
inline constexpr int kVibrationFrame = 4;

// The window's picture without the screen (its area is left in the background colour).
RgbaImage paint_chrome(const Layout& layout, const ChromeState& state, Fonts& fonts);

// The report broken into lines of at most `columns` characters: at spaces where it can, inside
// a word where it must. Line breaks of the report are kept.
std::vector<std::u32string> wrap_text(const std::u32string& text, size_t columns);

// UTF-8 to characters; a byte that does not begin or continue a character becomes U+FFFD.
std::u32string utf8_to_utf32(const std::string& text);

}  // namespace phonesim::window
