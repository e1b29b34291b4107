#include "pacer.h"

#include <algorithm>

#include "clock.h"

namespace phonesim::window {

uint64_t Pacer::elapse(uint64_t ms) {
  if (paused_) return 0;
  // At 216 ticks a second and speed 1, 16 ms gives 3456 thousandths: 3 ticks, with 456 carried.
  carry_ += std::min(ms, kMaxFrameMs) * Clock::kTicksPerSecond * speed_;
  const uint64_t ticks = carry_ / 1000;
  carry_ %= 1000;
  return ticks;
}

}  // namespace phonesim::window
