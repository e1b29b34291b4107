// The lights' brightness curve and how it darkens a picture.
#include <gtest/gtest.h>

#include "lights.h"

using namespace phonesim;
using namespace phonesim::window;

// The expected values follow 100 + 9 × level for levels up to 100. Level 40 gives 460, 80 gives
// 820 and 99 gives 991, and every level above 100 gives 1000.
TEST(Lights, BrightnessRisesFromATenthAtLevelZeroToFullAtOneHundred) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 100},   {1, 109},    {40, 460},  {50, 550},
                                                 {80, 820},  {99, 991},   {100, 1000}, {101, 1000},
                                                 {255, 1000}, {65535, 1000}};
  for (const auto& [level, permille] : cases) EXPECT_EQ(brightness_permille(level), permille) << "level " << level;
}

TEST(Lights, DimmingScalesEachChannelInsideTheAreaOnly) {
  RgbaImage p(4, 3, Rgba{200, 100, 255, 255});
  // The area starts at (1,1) and runs past the 4×3 picture, so only x 1..3 and y 1..2 are dimmed:
  // 200 × 0.82 = 164 and 100 × 0.82 = 82.
  dim(p, Rect{1, 1, 10, 10}, 820);  // runs past the picture's edge: clipped
  EXPECT_EQ(p.at(0, 0), (Rgba{200, 100, 255, 255}));
  EXPECT_EQ(p.at(0, 2), (Rgba{200, 100, 255, 255}));
  EXPECT_EQ(p.at(1, 1), (Rgba{164, 82, 209, 255})) << "rounded: 255 * 0.82 = 209.1, alpha untouched";
  EXPECT_EQ(p.at(3, 2), (Rgba{164, 82, 209, 255}));
  RgbaImage full = p;
  dim(full, Rect{0, 0, 4, 3}, 1000);
  EXPECT_EQ(full, p) << "full light leaves the picture as it is";
  // This area runs from (-5,-5) to (-4,-4), wholly off the picture, so even a tenth of the light
  // changes no pixel.
  dim(full, Rect{-5, -5, 2, 2}, 100);
  EXPECT_EQ(full.at(1, 1), p.at(1, 1)) << "an area wholly outside leaves it too";
}
