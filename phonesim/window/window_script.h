// Scripted windows: a file of commands that the window's event loop carries out one a frame,
// for tests and for screenshots of the window. Besides every phonesim step (run as the command
// line runs it), a script knows the window's own commands (shot, window-shot, click, press,
// frames, close: rows of the command line's step table, where their arguments and help are).
// The command line reads the script (cli::parse_window_script); this is what it hands over.
//
// While commands remain, the phone's time moves only through the script's own steps (advance,
// ticks), so that what a script shows does not depend on how fast the machine runs it. Clicks
// and presses travel through SDL's event queue like a person's, and are handled in the next
// frame. When the script ends without `close`, the window carries on in real time.
#pragma once

#include <cstdint>
#include <string>

namespace phonesim::window {

struct WindowCommand {
  enum class Kind { Step, Shot, WindowShot, Click, Press, Type, Frames, Close };
  Kind kind = Kind::Step;
  std::string origin;  // "FILE:LINE", for messages
  std::string text;    // Step: the step as written; Shot/WindowShot: the file; Type: the character
  uint32_t key = 0;    // Click: the phone's key code
  int scancode = 0;    // Press: SDL's SDL_Scancode, as a number (see kNoScancode)
  uint32_t frames = 0; // Frames
};

// SDL_SCANCODE_UNKNOWN. Scancodes are kept as numbers here, so that the command line, which
// reads scripts, builds without SDL's headers; only the window program includes them.
inline constexpr int kNoScancode = 0;

// What the window knows of keys, asked while a script is read: whether its keypad has a button
// for a phone key, and SDL's scancode for a computer key's name (kNoScancode: none).
bool is_keypad_button(uint32_t key);
int scancode_of(const std::string& name);

}  // namespace phonesim::window
