// The status lines under the window's screen and keypad: what an applet author watches while the
// applet runs, read from the phone's resources (resources.h) each frame.
//
//   2024-03-03 07:05:12   tick 2592   running x1              (or "PAUSED", or "STOPPED: fault")
//   lights: display 100, keyboard 100   vibration 80   profile 0 Normal
//   playing: 0:\Sounds\alarm.mp3 (volume 5)                   (or "playing: nothing")
//   the last thing the window did, or the key summary
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pacer.h"
#include "simulator.h"

namespace phonesim::window {

using StatusLines = std::array<std::string, 4>;

// `held` is what the phone reports now (Simulator::resources), read once a frame.
StatusLines status_lines(const Simulator& sim, const std::vector<Resource>& held, const Pacer& pacer,
                         const std::string& note);

}  // namespace phonesim::window
