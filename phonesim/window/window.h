// phonesim's window: the phone's screen, zoomed, beside a keypad, with status lines under both.
// It is a front end on a simulator that the command line set up and already ran its steps on:
// everything the window does to the phone (a key, a redraw, time passing, a script's steps)
// goes back through the command line's hooks, so it is reported and checked exactly as the
// command line's own steps are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "result.h"
#include "simulator.h"
#include "window_script.h"

namespace phonesim::window {

struct WindowOptions {
  uint32_t zoom = 2;   // 1..kMaxZoom
  uint32_t speed = 1;  // phone seconds per real second, 1..Pacer::kMaxSpeed
  bool paused = false;
  bool mute = false;  // no sound: the audio device is not opened
  std::string watch;  // an image file to reload when it changes on disk (--watch); empty: none
  std::vector<WindowCommand> script;
  std::string title = "phonesim";
  static constexpr uint32_t kMaxZoom = 8;
};

struct WindowHooks {
  // Runs a phonesim step (e.g. "key 4", "redraw") as the command line does, with its report.
  std::function<Status(const std::string&)> run_step;
  // Lets the phone's time pass by the ticks, reporting what happened on the way but not the
  // advance itself, which the window does many times a second.
  std::function<Status(uint64_t)> advance;
  // Tells the user something the window noticed that is no step's (a sound that cannot play,
  // a signal that closed the window); the command line writes it to stderr.
  std::function<void(const std::string&)> notice;
  // The watched image changed: ends what runs, loads the new image and runs the command line's
  // steps again. Fails when the new image cannot be loaded or a step fails.
  std::function<Status()> reload;
};

// Opens the window and runs it until it is closed, or until SIGINT or SIGTERM closes it as the
// close button does. Fails when no window can be opened (no display, display_check.h: run under
// xvfb-run or with SDL_VIDEODRIVER=offscreen), when a shot cannot be written
// and when a script's step fails other than by a fault of the applet. A fault of the applet
// stops the phone, not the window: its report stays on show until the window is closed.
Status run_window(Simulator& sim, const WindowOptions& options, const WindowHooks& hooks);

}  // namespace phonesim::window
