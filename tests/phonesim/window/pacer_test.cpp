// Real time into the phone's ticks.
#include <gtest/gtest.h>

#include "pacer.h"

using phonesim::window::Pacer;

TEST(Pacer, FramesAddUpToTheWallClockWithoutLosingFractions) {
  struct Case {
    uint32_t speed;
    uint64_t frame_ms;
    int frames;
    uint64_t want;
  };
  const Case cases[] = {
      {1, 250, 4, 216},       // one second
      {1, 16, 1, 3},          // 3.456 ticks: the rest is carried
      {1, 16, 125, 432},      // two seconds in 16 ms frames: exactly
      {1, 1, 1000, 216},      // a thousand 1 ms frames, each under a tick
      {10, 100, 10, 2160},    // ten phone seconds in one real second
      {3, 7, 1000, 4536},     // 21 s of phone time
      {1, 0, 10, 0},
  };
  for (const Case& c : cases) {
    Pacer p(c.speed);
    uint64_t total = 0;
    for (int i = 0; i < c.frames; ++i) total += p.elapse(c.frame_ms);
    EXPECT_EQ(total, c.want) << "speed " << c.speed << ", " << c.frames << " frames of " << c.frame_ms << " ms";
  }
}

TEST(Pacer, PauseStopsTimeAndResumingGoesOnFromThere) {
  Pacer p(1, true);
  EXPECT_TRUE(p.paused());
  EXPECT_EQ(p.elapse(1000), 0u);
  p.toggle_pause();
  EXPECT_EQ(p.elapse(16), 3u);
  p.toggle_pause();
  EXPECT_EQ(p.elapse(5000), 0u) << "paused time does not pile up";
  p.toggle_pause();
  EXPECT_EQ(p.elapse(3), 1u) << "0.456 carried + 0.648 ticks: the fraction survives the pause";
}

TEST(Pacer, ALongStallCountsAsOneLongFrame) {
  Pacer p(1);
  EXPECT_EQ(p.elapse(60'000), Pacer::kMaxFrameMs * 216 / 1000);
  Pacer fast(Pacer::kMaxSpeed);
  EXPECT_EQ(fast.elapse(UINT32_MAX), Pacer::kMaxFrameMs * 216 * Pacer::kMaxSpeed / 1000) << "no overflow";
}
