// Scripted windows: a file of commands that the window's event loop carries out one a frame,
// for tests and for screenshots of the window. Besides every phonesim step (run as the command
// line runs it), a script knows the window's own commands:
//
//   shot FILE.png         the screen area as the window shows it, read back from the renderer
//                         and scaled down by the zoom: pixel for pixel the phone's screen
//   window-shot FILE.png  the whole window as shown
//   click KEY             a mouse click on the keypad button of KEY (a key name or code)
//   press KEYNAME         a computer key going down and up, by SDL's key name (F2, Return,
//                         Escape, Space, Up); a digit, * or # is typed as text input
//   frames N              let N frames pass
//   close                 close the window, as its close button does
//
// While commands remain, the phone's time moves only through the script's own steps (advance,
// ticks), so that what a script shows does not depend on how fast the machine runs it. Clicks
// and presses travel through SDL's event queue like a person's, and are handled in the next
// frame. When the script ends without `close`, the window carries on in real time.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "result.h"

namespace phonesim::window {

struct WindowCommand {
  enum class Kind { Step, Shot, WindowShot, Click, Press, Type, Frames, Close };
  Kind kind = Kind::Step;
  std::string origin;  // "FILE:LINE", for messages
  std::string text;    // Step: the step as written; Shot/WindowShot: the file; Type: the character
  uint32_t key = 0;    // Click: the phone's key code
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // Press
  uint32_t frames = 0;                           // Frames
};

// `check_step` tells whether a line that is no window command is a phonesim step.
Result<std::vector<WindowCommand>> parse_window_script(const std::string& text, const std::string& name,
                                                       const std::function<Status(const std::string&)>& check_step);

}  // namespace phonesim::window
