// The window as applet authors run it: phonesim --window on the real alarm applet, on SDL's
// offscreen video driver. What the window shows of the screen is read back from its renderer
// and compared pixel by pixel with the simulator's own screenshot taken at the same moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chrome.h"
#include "elf_image.h"
#include "guest_blob.h"
#include "guest_symbols.h"
#include "keypad.h"
#include "png_file.h"
#include "runner.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace phonesim;

namespace {

struct Output {
  int status;
  std::string out, err;
};

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // No test needs a display; a display left in the environment must not be used either.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    fs::copy(fs::path(KIT_DEMO_DIR) / "drive0", dir.path() / "drive0", fs::copy_options::recursive);
  }

  std::string file(const std::string& name) const { return dir.file(name); }

  Output run(std::vector<std::string> args, const std::string& script) {
    std::ofstream(file("window.txt")) << script;
    args.insert(args.begin(), {"--window", "--window-script", file("window.txt")});
    auto inv = cli::parse_command_line(args, [](const std::string& path) -> Result<std::string> {
      std::ifstream in(path);
      if (!in) return Error{"cannot open the script " + path};
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    });
    if (!inv) return {-1, "", inv.error()};
    std::ostringstream out, err;
    const int status = cli::run(*inv, out, err);
    return {status, out.str(), err.str()};
  }

  // Skips the calling test in builds without the ARM applets.
  bool have_alarm() const { return fs::exists(std::string(KIT_APPLET_DIR) + "/wakebell_new.elf"); }

  Output alarm(std::vector<std::string> args, const std::string& script) {
    args.insert(args.begin(), {std::string(KIT_APPLET_DIR) + "/wakebell_new.elf", "--drive", "0=" + file("drive0")});
    return run(args, script);
  }

  RgbaImage png(const std::string& name) {
    Result<RgbaImage> r = read_png(file(name));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : RgbaImage{};
  }

  void expect_same_picture(const std::string& window_shot, const std::string& sim_shot) {
    const RgbaImage a = png(window_shot), b = png(sim_shot);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    size_t differ = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) differ += !(a.pixels[i] == b.pixels[i]);
    EXPECT_EQ(differ, 0u) << window_shot << " and " << sim_shot << " differ in " << differ << " pixels";
  }

  TempDir dir;
};

TEST_F(WindowRun, TheAlarmIsShownAsTheSimulatorDrawsItAndTheDismissingKeyClosesIt) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  struct Case {
    const char* zoom;
    const char* dismiss;  // the window command that presses the right soft key
  };
  for (const Case c : {Case{"1", "click right_soft"}, Case{"2", "press F2"}, Case{"3", "click 4"}}) {
    SCOPED_TRACE(std::string("zoom ") + c.zoom + ", " + c.dismiss);
    const std::string script =
        "screenshot " + file("sim_first.png") + "\n" +
        "shot " + file("window_first.png") + "\n" +
        "advance 60s\n"
        "redraw\n"
        "screenshot " + file("sim_later.png") + "\n" +
        "shot " + file("window_later.png") + "\n" +
        c.dismiss + "\n" +
        "shot " + file("window_after.png") + "\n" +
        "screenshot " + file("sim_after.png") + "\n" +
        "status\n"
        "close\n";
    Output o = alarm({"--zoom", c.zoom}, script);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    expect_same_picture("window_first.png", "sim_first.png");
    expect_same_picture("window_later.png", "sim_later.png");
    expect_same_picture("window_after.png", "sim_after.png");
    EXPECT_NE(png("sim_first.png"), png("sim_later.png")) << "a minute later the page shows 7:06";
    EXPECT_NE(o.out.find("> key right_soft\n  right_soft (4) to GUI page 1001: it closed"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("clock at tick 12960"), std::string::npos) << "time moved only by the script's steps";
    EXPECT_NE(o.out.find("gui: 0 pages"), std::string::npos) << o.out;
  }
}

TEST_F(WindowRun, TheWholeWindowShowsTheZoomedScreenBesideTheKeypad) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  Output o = alarm({"--zoom", "2"}, "window-shot " + file("whole.png") + "\nscreenshot " + file("screen.png") + " 2\nclose\n");
  ASSERT_EQ(o.status, 0) << o.err;
  const RgbaImage whole = png("whole.png"), screen = png("screen.png");
  const window::Layout l = window::Layout::make(132, 176, 2);
  ASSERT_EQ(whole.width, uint32_t(l.width));
  ASSERT_EQ(whole.height, uint32_t(l.height));
  for (uint32_t y = 0; y < screen.height; ++y)
    for (uint32_t x = 0; x < screen.width; ++x)
      ASSERT_EQ(whole.at(l.screen.x + x, l.screen.y + y), screen.at(x, y)) << x << "," << y;
  const window::Rect end = l.button(*window::Layout::button_of(12));
  EXPECT_EQ(whole.at(end.x, end.y), window::colours::kEnd);
  EXPECT_EQ(whole.at(l.width - 1, l.height - 1), window::colours::kBackground);
}

TEST_F(WindowRun, KeysTheAlarmIgnoresLeaveItsPageOpen) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  Output o = alarm({}, "press 5\npress #\nclick left_soft\npress Escape\nframes 1\nstatus\nclose\n");
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* said : {"> key num5\n  num5 (53) to GUI page 1001: it stays open",
                           "> key hash\n  hash (35) to GUI page 1001: it stays open",
                           "> key left_soft\n  left_soft (1) to GUI page 1001: it stays open",
                           "> key red\n  red (12) to GUI page 1001: it stays open", "gui: 1 page,"})
    EXPECT_NE(o.out.find(said), std::string::npos) << said << "\n" << o.out;
}

TEST_F(WindowRun, AFaultStopsThePhoneAndItsReportStaysOnShow) {
  const auto image = [&](const char* name, uint32_t entry) {
    const std::vector<uint8_t> bytes = testing_elf::guest_image(kGuestBlob, entry).build();
    std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file(name);
  };
  const std::string good = image("guest.elf", guest::applet_main), faulty = image("faulty.elf", guest::write_null);
  const std::string shots = "window-shot " + file("stopped.png") + "\npress F2\nkey 4\nframes 2\nwindow-shot " +
                            file("still.png") + "\nclose\n";
  // A fault inside the window (a step of its script), and one before it opened (main of the
  // image on the command line): either way the window shows it until it is closed.
  for (const auto& [args, script] : {std::pair{std::vector<std::string>{good}, "load " + faulty + "\n" + shots},
                                     std::pair{std::vector<std::string>{faulty}, shots}}) {
    Output o = run(args, script);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.err.find("memory"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("> key"), std::string::npos) << "no step runs on a stopped phone";
    EXPECT_EQ(o.out.find("end of run"), std::string::npos);
    const RgbaImage shot = png("stopped.png");
    const window::Layout l = window::Layout::make(132, 176, 2);
    EXPECT_EQ(shot.at(l.keypad.x + l.keypad.w - 2, l.keypad.y + 1), window::colours::kFaultPanel);
    size_t text = 0;
    for (int y = l.keypad.y; y < l.keypad.y + l.keypad.h; ++y)
      for (int x = l.keypad.x; x < l.keypad.x + l.keypad.w; ++x) text += shot.at(x, y) == window::colours::kLabel;
    EXPECT_GT(text, 500u) << "the report is written on the panel";
    const RgbaImage still = png("still.png");
    for (const window::Rect& r : {l.screen, l.keypad})
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
          ASSERT_EQ(still.at(x, y), shot.at(x, y)) << "keys do nothing once the phone has stopped: " << x << "," << y;
  }
}

TEST_F(WindowRun, ExpectationsInTheWindowScriptDecideTheExitStatus) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  Output holds = alarm({"--strict"}, "expect text Будильник\nclick right_soft\nexpect clean\nclose\n");
  EXPECT_EQ(holds.status, 0) << holds.err;
  EXPECT_NE(holds.out.find("> expect clean\n  holds: nothing left"), std::string::npos) << holds.out;

  Output fails = alarm({}, "expect name 1 clock\nclose\n");
  EXPECT_EQ(fails.status, 3) << fails.err;
  EXPECT_NE(fails.out.find("found the name \"wakebell\""), std::string::npos) << fails.out;
  EXPECT_NE(fails.err.find("'expect name 1 clock' does not hold"), std::string::npos) << fails.err;
}

TEST_F(WindowRun, WhatCannotRunEndsTheRunWithItsReason) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  Output step = alarm({}, "close 1\n");
  EXPECT_EQ(step.status, -1);
  EXPECT_NE(step.err.find("window.txt:1: 'close' takes nothing"), std::string::npos) << step.err;

  Output no_process = alarm({}, "end 7\nclose\n");
  EXPECT_EQ(no_process.status, 2);
  EXPECT_NE(no_process.err.find("window.txt:1: the step 'end 7' failed"), std::string::npos) << no_process.err;

  Output shot = alarm({}, "shot " + file("no/such/folder/x.png") + "\nclose\n");
  EXPECT_EQ(shot.status, 2);
  EXPECT_NE(shot.err.find("window.txt:1: "), std::string::npos) << shot.err;

  ::setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
  Output no_window = alarm({}, "close\n");
  EXPECT_EQ(no_window.status, 2);
  EXPECT_NE(no_window.err.find("cannot open a window"), std::string::npos) << no_window.err;
}

}  // namespace
