// The status lines, read from a phone running the real alarm applet.
#include <gtest/gtest.h>

#include <filesystem>

#include "simulator.h"
#include "status_lines.h"
#include "temp_dir.h"

using namespace phonesim;
using namespace phonesim::window;

// The test runs on a copy of the demo drive 0 and reads the four status lines before and after
// loading the alarm applet, then again after a call fails.
TEST(StatusLines, TellTimeLightsVibrationProfileAndWhatPlays) {
  const std::string alarm = std::string(KIT_APPLET_DIR) + "/wakebell_new.elf";
  if (!std::filesystem::exists(alarm)) GTEST_SKIP() << "no ARM applets in this build";
  TempDir dir;
  // The copy keeps whatever the run writes out of the kit's demo folder.
  std::filesystem::copy(std::filesystem::path(KIT_DEMO_DIR) / "drive0", dir.path(), std::filesystem::copy_options::recursive);
  SimulatorOptions options;
  options.drives.push_back({0, dir.path().string(), false});
  auto sim = Simulator::create(options);
  ASSERT_TRUE(sim) << sim.error();
  Simulator& s = **sim;

  // The first Pacer argument is the speed, shown as "running x1". The last argument becomes the
  // fourth line as it is.
  StatusLines before = status_lines(s, s.resources(), Pacer(1), "hello");
  EXPECT_EQ(before[0], "2024-03-03 07:05:00   tick 0   running x1");
  EXPECT_EQ(before[1], "lights: display 80, keyboard 40   vibration off   profile 0 Normal");
  EXPECT_EQ(before[2], "playing: nothing");
  EXPECT_EQ(before[3], "hello");

  ASSERT_TRUE(s.load_file(alarm));
  // At speed 1 a second is 216 ticks, so the clock moves from 07:05:00 to 07:05:01.
  ASSERT_TRUE(s.advance(216));
  // A paused pacer at speed 4 shows PAUSED and how to resume, not its speed.
  StatusLines ringing = status_lines(s, s.resources(), Pacer(4, true), "");
  EXPECT_EQ(ringing[0], "2024-03-03 07:05:01   tick 216   PAUSED (Space resumes)");
  EXPECT_EQ(ringing[1].rfind("lights: display 100, keyboard 100   vibration ", 0), 0u) << ringing[1];
  EXPECT_EQ(ringing[2], "playing: 0:\\Sounds\\alarm.mp3 (volume 10)");

  // Once this call has failed, the first status line says STOPPED.
  ASSERT_FALSE(s.call(0x4));
  EXPECT_NE(status_lines(s, s.resources(), Pacer(1), "")[0].find("STOPPED"), std::string::npos);
}
