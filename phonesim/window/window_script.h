// Scripted windows: a file of commands that the window's event loop carries out one a frame,
// for tests and for screenshots of the window. Besides every phonesim step (run as the command
// line runs it), a script knows the window's own commands (shot, window-shot, click, press,
// frames, close), which the command line reads, with their arguments and help, beside its
// steps; this is what it hands over.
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
  // Step: the step as written; Shot/WindowShot: the file; Press: the key's name as SDL knows it;
  // Type: the character
  std::string text;
  uint32_t key = 0;     // Click: the phone's key code
  uint32_t frames = 0;  // Frames
};

// What the window knows of keys, asked while a script is read: whether its keypad has a button
// for a phone key, and whether a computer key of this name exists.
bool is_keypad_button(uint32_t key);
bool is_key_name(const std::string& name);

}  // namespace phonesim::window
