// Turns the real time between frames into the phone's ticks (216 a second), at a whole-number
// speed, with a pause. Fractions of a tick are carried to the next frame, so a long run at
// speed 1 keeps step with the wall clock instead of losing a fraction every frame.
//
// A frame that took longer than kMaxFrameMs (the window was dragged, the machine slept, a
// debugger held the process) counts as kMaxFrameMs: the phone's time carries on from where it
// was instead of jumping ahead and firing every timer of the gap at once.
#pragma once

#include <cstdint>

namespace phonesim::window {

class Pacer {
 public:
  static constexpr uint64_t kMaxFrameMs = 250;
  static constexpr uint32_t kMaxSpeed = 10000;

  explicit Pacer(uint32_t speed = 1, bool paused = false) : speed_(speed), paused_(paused) {}

  // The ticks the phone should advance for `ms` milliseconds of real time.
  uint64_t elapse(uint64_t ms);
  void toggle_pause() { paused_ = !paused_; }
  bool paused() const { return paused_; }
  uint32_t speed() const { return speed_; }

 private:
  uint32_t speed_;
  bool paused_;
  uint64_t carry_ = 0;  // thousandths of a tick not yet handed out
};

}  // namespace phonesim::window
