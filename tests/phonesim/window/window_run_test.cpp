// The window as applet authors run it: phonesim --window on the real alarm applet, on SDL's
// offscreen video driver. What the window shows of the screen is read back from its renderer
// and compared pixel by pixel with the simulator's own screenshot taken at the same moment.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "chrome.h"
#include "elf_image.h"
#include "golden.h"
#include "guest_blob.h"
#include "guest_symbols.h"
#include "keypad.h"
#include "lights.h"
#include "png_file.h"
#include "runner.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace phonesim;

namespace {

// The exit status and the captured stdout and stderr of one cli::run.
struct Output {
  int status;
  std::string out, err;
};

// The fixture runs phonesim's command line inside the test process, with the window driven by a
// script file and a fresh copy of the demo drive 0 for each test.
class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // No test needs a display; a display left in the environment must not be used either.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Nor a sound card: what the window plays goes nowhere unless a test listens.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Each test gets its own copy, so files a test overwrites, such as alarm.mp3 below, leave the
    // kit's demo drive as it was.
    fs::copy(fs::path(KIT_DEMO_DIR) / "drive0", dir.path() / "drive0", fs::copy_options::recursive);
  }

  std::string file(const std::string& name) const { return dir.file(name); }

  // The script goes into window.txt, and the window flags are put in front of the given arguments.
  // A command line that does not parse returns status -1 with the parser's message in err.
  Output run(std::vector<std::string> args, const std::string& script) {
    std::ofstream(file("window.txt")) << script;
    args.insert(args.begin(), {"--window", "--window-script", file("window.txt")});
    // This reader gives parse_command_line the script's whole text, or an error when the file
    // cannot be opened.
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

  // The alarm applet comes first, and drive 0 maps to this test's copy; the other arguments
  // follow.
  Output alarm(std::vector<std::string> args, const std::string& script) {
    args.insert(args.begin(), {std::string(KIT_APPLET_DIR) + "/wakebell_new.elf", "--drive", "0=" + file("drive0")});
    return run(args, script);
  }

  // A PNG that cannot be read counts as a failed expectation and comes back as an empty image, so
  // the comparisons that follow fail instead of reading a missing picture.
  RgbaImage png(const std::string& name) {
    Result<RgbaImage> r = read_png(file(name));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : RgbaImage{};
  }

  // The window's shot against the simulator's screenshot in the display light's brightness.
  void expect_same_picture(const std::string& window_shot, const std::string& sim_shot, uint32_t permille = 1000) {
    const RgbaImage a = png(window_shot);
    RgbaImage b = png(sim_shot);
    // The window shows the screen under the display light, so the simulator's screenshot is dimmed
    // by the same permille before the pixels are compared.
    window::dim(b, window::Rect{0, 0, int(b.width), int(b.height)}, permille);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    size_t differ = 0;
    // Every differing pixel is counted rather than stopping at the first, so a failure tells how
    // far apart the two pictures are.
    for (size_t i = 0; i < a.pixels.size(); ++i) differ += !(a.pixels[i] == b.pixels[i]);
    EXPECT_EQ(differ, 0u) << window_shot << " and " << sim_shot << " differ in " << differ << " pixels";
  }

  TempDir dir;
};

// Each zoom uses a different way to press the right soft key: a click on its button, F2, or a
// click by the code 4 that F2 also presses.
TEST_F(WindowRun, TheAlarmIsShownAsTheSimulatorDrawsItAndTheDismissingKeyClosesIt) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  struct Case {
    const char* zoom;
    const char* dismiss;  // the window command that presses the right soft key
  };
  for (const Case c : {Case{"1", "click right_soft"}, Case{"2", "press F2"}, Case{"3", "click 4"}}) {
    SCOPED_TRACE(std::string("zoom ") + c.zoom + ", " + c.dismiss);
    // Each window shot is taken right after a simulator screenshot, so the pairs show the same
    // moment. Redraw follows the advance so the later shot holds the new minute.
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
    // Dismissed, the alarm puts the display light back to the settings' 80: 82% brightness.
    expect_same_picture("window_after.png", "sim_after.png", 820);
    // Sixty seconds later the simulator's own screen must differ, or the "later" comparison would
    // prove nothing.
    EXPECT_NE(png("sim_first.png"), png("sim_later.png")) << "a minute later the page shows 7:06";
    EXPECT_NE(o.out.find("> key right_soft\n  right_soft (4) to GUI page 1001: it closed"), std::string::npos) << o.out;
    // 60 s × 216 ticks = 12960. The window's real time added no ticks beyond the script's advance.
    EXPECT_NE(o.out.find("clock at tick 12960"), std::string::npos) << "time moved only by the script's steps";
    EXPECT_NE(o.out.find("gui: 0 pages"), std::string::npos) << o.out;
  }
}

TEST_F(WindowRun, TheWholeWindowShowsTheZoomedScreenBesideTheKeypad) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  // "screenshot … 2" takes the simulator's screen at twice its size, to match --zoom 2.
  Output o = alarm({"--zoom", "2"}, "window-shot " + file("whole.png") + "\nscreenshot " + file("screen.png") + " 2\nclose\n");
  ASSERT_EQ(o.status, 0) << o.err;
  const RgbaImage whole = png("whole.png"), screen = png("screen.png");
  const window::Layout l = window::Layout::make(132, 176, 2);
  ASSERT_EQ(whole.width, uint32_t(l.width));
  ASSERT_EQ(whole.height, uint32_t(l.height));
  // The simulator's zoomed screenshot must sit pixel for pixel at the layout's screen position in
  // the whole window.
  for (uint32_t y = 0; y < screen.height; ++y)
    for (uint32_t x = 0; x < screen.width; ++x)
      ASSERT_EQ(whole.at(l.screen.x + x, l.screen.y + y), screen.at(x, y)) << x << "," << y;
  // Code 12 is the key that F4 and Escape press; its button's top-left pixel has the End colour.
  const window::Rect end = l.button(*window::Layout::button_of(12));
  EXPECT_EQ(whole.at(end.x, end.y), window::colours::kEnd);
  // The window's bottom-right pixel is the background colour.
  EXPECT_EQ(whole.at(l.width - 1, l.height - 1), window::colours::kBackground);
}

TEST_F(WindowRun, KeysTheAlarmIgnoresLeaveItsPageOpen) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  Output o = alarm({}, "press 5\npress #\nclick left_soft\npress Escape\nframes 1\nstatus\nclose\n");
  ASSERT_EQ(o.status, 0) << o.err;
  // The reported codes are the pressed characters' byte values, num5 53 and hash 35, plus
  // left_soft 1 and red 12 from Escape. After all four, one page is still open.
  for (const char* said : {"> key num5\n  num5 (53) to GUI page 1001: it stays open",
                           "> key hash\n  hash (35) to GUI page 1001: it stays open",
                           "> key left_soft\n  left_soft (1) to GUI page 1001: it stays open",
                           "> key red\n  red (12) to GUI page 1001: it stays open", "gui: 1 page,"})
    EXPECT_NE(o.out.find(said), std::string::npos) << said << "\n" << o.out;
}

TEST_F(WindowRun, AFaultStopsThePhoneAndItsReportStaysOnShow) {
  // The lambda writes an ELF built from the guest blob with the given entry point and returns its
  // path. The good image enters at applet_main, the faulty one at write_null.
  const auto image = [&](const char* name, uint32_t entry) {
    const std::vector<uint8_t> bytes = testing_elf::guest_image(kGuestBlob, entry).build();
    std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file(name);
  };
  const std::string good = image("guest.elf", guest::applet_main), faulty = image("faulty.elf", guest::write_null);
  // After the first shot, an F2 press and a key 4 come, then two frames and a second shot. The two
  // shots must match.
  const std::string shots = "window-shot " + file("stopped.png") + "\npress F2\nkey 4\nframes 2\nwindow-shot " +
                            file("still.png") + "\nclose\n";
  // A fault inside the window (a step of its script), and one before it opened (main of the
  // image on the command line): either way the window shows it until it is closed.
  for (const auto& [args, script] : {std::pair{std::vector<std::string>{good}, "load " + faulty + "\n" + shots},
                                     std::pair{std::vector<std::string>{faulty}, shots}}) {
    // A fault gives exit status 1 and mentions memory on stderr. No later key step and no
    // end-of-run summary appear.
    Output o = run(args, script);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.err.find("memory"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("> key"), std::string::npos) << "no step runs on a stopped phone";
    EXPECT_EQ(o.out.find("end of run"), std::string::npos);
    const RgbaImage shot = png("stopped.png");
    const window::Layout l = window::Layout::make(132, 176, 2);
    // The pixel near the keypad area's top-right corner has the fault panel colour: the report
    // covers the keypad.
    EXPECT_EQ(shot.at(l.keypad.x + l.keypad.w - 2, l.keypad.y + 1), window::colours::kFaultPanel);
    size_t text = 0;
    // More than 500 label-coloured pixels inside the keypad area mean the report's text is drawn
    // there.
    for (int y = l.keypad.y; y < l.keypad.y + l.keypad.h; ++y)
      for (int x = l.keypad.x; x < l.keypad.x + l.keypad.w; ++x) text += shot.at(x, y) == window::colours::kLabel;
    EXPECT_GT(text, 500u) << "the report is written on the panel";
    const RgbaImage still = png("still.png");
    // The screen and the keypad must be unchanged between the two shots.
    for (const window::Rect& r : {l.screen, l.keypad})
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
          ASSERT_EQ(still.at(x, y), shot.at(x, y)) << "keys do nothing once the phone has stopped: " << x << "," << y;
  }
}

TEST_F(WindowRun, ExpectationsInTheWindowScriptDecideTheExitStatus) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  // With --strict, expectations that hold, including expect clean after the alarm is dismissed,
  // give exit status 0.
  Output holds = alarm({"--strict"}, "expect text Будильник\nclick right_soft\nexpect clean\nclose\n");
  EXPECT_EQ(holds.status, 0) << holds.err;
  EXPECT_NE(holds.out.find("> expect clean\n  holds: nothing left"), std::string::npos) << holds.out;

  // A name expectation that does not hold gives exit status 3 and shows the name actually found.
  Output fails = alarm({}, "expect name 1 clock\nclose\n");
  EXPECT_EQ(fails.status, 3) << fails.err;
  EXPECT_NE(fails.out.find("found the name \"wakebell\""), std::string::npos) << fails.out;
  EXPECT_NE(fails.err.find("'expect name 1 clock' does not hold"), std::string::npos) << fails.err;
}

// The window's script steps run through the same step as the command line's: shown, carried out,
// what changed told, then the calls they made, and --strict checked.
TEST_F(WindowRun, AScriptStepIsToldAsTheCommandLineTellsIt) {
  // The same key and expect steps run once on the command line and once from a window script, both
  // with --trace and --strict. The traced text between the key step and the summary must be equal.
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  const std::vector<std::string> steps = {"key", "right_soft", "expect", "clean"};
  // told cuts the output from the "> key right_soft" line up to the end-of-run summary. If either
  // marker is missing it returns "(not found)" followed by the whole output, so the comparison
  // fails and shows it.
  auto told = [](const std::string& out) {
    const size_t from = out.find("\n> key right_soft\n"), to = out.find("\nend of run");
    return from == std::string::npos || to == std::string::npos ? "(not found)\n" + out : out.substr(from, to - from);
  };
  std::vector<std::string> args = {std::string(KIT_APPLET_DIR) + "/wakebell_new.elf", "--drive", "0=" + file("drive0"),
                                   "--trace", "--strict"};
  args.insert(args.end(), steps.begin(), steps.end());
  std::ostringstream out, err;
  // This run reads no script, so the reader refuses every path.
  auto inv = cli::parse_command_line(args, [](const std::string&) -> Result<std::string> { return Error{"no scripts"}; });
  ASSERT_TRUE(inv) << inv.error();
  ASSERT_EQ(cli::run(*inv, out, err), 0) << err.str();
  Output windowed = alarm({"--trace", "--strict"}, "key right_soft\nexpect clean\nclose\n");
  ASSERT_EQ(windowed.status, 0) << windowed.err;
  const std::string line = told(out.str());
  EXPECT_NE(line.find("process 1 ended"), std::string::npos) << line;
  EXPECT_NE(line.find("fw_set_light [0x"), std::string::npos) << "the calls are traced: " << line;
  EXPECT_EQ(told(windowed.out), line);
}

TEST_F(WindowRun, WhatCannotRunEndsTheRunWithItsReason) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  // A script line that does not parse gives -1, the parse-failure status from run(), together with
  // the file and line.
  Output step = alarm({}, "close 1\n");
  EXPECT_EQ(step.status, -1);
  EXPECT_NE(step.err.find("window.txt:1: unexpected '1' after the command 'close'"), std::string::npos) << step.err;

  // A step that parses but fails gives status 2, with window.txt:1 in the message.
  Output no_process = alarm({}, "end 7\nclose\n");
  EXPECT_EQ(no_process.status, 2);
  EXPECT_NE(no_process.err.find("window.txt:1: the step 'end 7' failed"), std::string::npos) << no_process.err;

  // A shot into a folder that does not exist fails as a step as well, with status 2.
  Output shot = alarm({}, "shot " + file("no/such/folder/x.png") + "\nclose\n");
  EXPECT_EQ(shot.status, 2);
  EXPECT_NE(shot.err.find("window.txt:1: "), std::string::npos) << shot.err;

  ::setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
  // The unknown video driver set just above makes opening the window fail. The next test's SetUp
  // sets the offscreen driver again.
  Output no_window = alarm({}, "close\n");
  EXPECT_EQ(no_window.status, 2);
  EXPECT_NE(no_window.err.find("cannot open a window"), std::string::npos) << no_window.err;
}

TEST_F(WindowRun, WithoutADisplayTheRunEndsAtOnceSayingHowToGetOne) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  // Unsetting all three leaves no video driver chosen and no display to find.
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
  // The "advance 1h" step never runs: the run ends before the image loads, so stdout stays empty.
  Output o = alarm({"advance", "1h"}, "close\n");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "") << "not even the image is loaded";
  EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("xvfb-run"), std::string::npos) << o.err;
}

TEST_F(WindowRun, SigintAndSigtermCloseTheWindowAsItsCloseButtonDoes) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  for (const auto& [sig, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    // Each signal gets its own ready file, so a file left by the SIGINT case cannot start the
    // SIGTERM sender early.
    const std::string ready = file(std::string(name) + ".png");
    // The script's shot says the window is up; then the script ends and the window runs on in
    // real time until the signal comes.
    std::thread sender([&, sig = sig] {
      while (!fs::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::kill(::getpid(), sig);
    });
    Output o = alarm({}, "window-shot " + ready + "\n");
    // The sender is joined only after the run returns. By then it has sent the signal, because the
    // run ends only on that signal.
    sender.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(std::string(name) + ": the window closes and the run ends"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("\nend of run at tick "), std::string::npos) << "the summary, as after a close\n" << o.out;
    // sigaction with a null new action only reads the current one, so the test can check that the
    // window put the default handler back.
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler before the window is back";
  }
}

// The lit and restored windows are checked against golden pictures, and then by their parts: the
// vibration frame, the OK button's label and face, and the dimmed screen.
TEST_F(WindowRun, TheScreenAndKeypadShineAsTheLightsAndAFrameShowsTheVibration) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  // Ringing: both lights at 100 and the vibration on; dismissed: the settings' 80 and 40 again.
  Output o = alarm({}, "window-shot " + file("lit.png") + "\nscreenshot " + file("lit_screen.png") + "\npress F2\n" +
                           "frames 1\nwindow-shot " + file("restored.png") + "\nscreenshot " + file("restored_screen.png") +
                           "\nclose\n");
  ASSERT_EQ(o.status, 0) << o.err;
  const window::Layout l = window::Layout::make(132, 176, 2);
  const RgbaImage lit = png("lit.png"), restored = png("restored.png");
  EXPECT_TRUE(matches_golden(lit, PHONESIM_TEST_DATA, "alarm_lit", PHONESIM_TEST_OUTPUT));
  EXPECT_TRUE(matches_golden(restored, PHONESIM_TEST_DATA, "alarm_restored", PHONESIM_TEST_OUTPUT));

  // The vibration frame is kVibrationFrame pixels wide, left of the screen; this pixel is in that
  // strip, 10 rows below the screen's top.
  const int frame_x = l.screen.x - window::kVibrationFrame, frame_y = l.screen.y + 10;
  EXPECT_EQ(lit.at(frame_x, frame_y), window::colours::kVibration) << "the vibration's frame";
  EXPECT_EQ(restored.at(frame_x, frame_y), window::colours::kBackground) << "no frame once it stopped";
  // The keypad is backlit: its labels shine with the keyboard light, its faces stay.
  const window::Rect ok = l.button(*window::Layout::button_of(26));
  RgbaImage label(1, 1, window::colours::kLabel);
  // 460 permille is the brightness at keyboard level 40 (100 + 9 × 40), the label colour once the
  // alarm is dismissed.
  window::dim(label, window::Rect{0, 0, 1, 1}, 460);
  // Lit, the label is at full colour and no pixel has the dimmed colour; restored, the other way
  // round.
  for (const auto& [shot, expected, other] : {std::tuple{lit, window::colours::kLabel, label.at(0, 0)},
                                              std::tuple{restored, label.at(0, 0), window::colours::kLabel}}) {
    size_t shining = 0, not_shining = 0;
    for (int y = ok.y; y < ok.y + ok.h; ++y)
      for (int x = ok.x; x < ok.x + ok.w; ++x) {
        shining += shot.at(x, y) == expected;
        not_shining += shot.at(x, y) == other;
      }
    EXPECT_GT(shining, 20u) << "the label of OK";
    EXPECT_EQ(not_shining, 0u);
    // The pixel one in from the button's corner shows the face, which keeps kButton at either
    // light.
    EXPECT_EQ(shot.at(ok.x + 1, ok.y + 1), window::colours::kButton) << "the face";
  }
  // The screen part must be the simulator's screenshot zoomed twice and dimmed by the display
  // light: 1000 while ringing, 820 for level 80 after.
  for (const auto& [whole, screen, permille] : {std::tuple{lit, png("lit_screen.png"), 1000u},
                                                std::tuple{restored, png("restored_screen.png"), 820u}}) {
    RgbaImage expected = zoomed(screen, 2);
    window::dim(expected, window::Rect{0, 0, int(expected.width), int(expected.height)}, permille);
    for (uint32_t y = 0; y < expected.height; ++y)
      for (uint32_t x = 0; x < expected.width; ++x)
        ASSERT_EQ(whole.at(l.screen.x + x, l.screen.y + y), expected.at(x, y)) << permille << " at " << x << "," << y;
  }
}

// The disk audio driver writes what the device plays into SDL_DISKAUDIOFILE, so whether that file
// exists shows whether a device was opened.
TEST_F(WindowRun, ASoundThatCannotBeDecodedIsANoteAndMuteOpensNoAudioDevice) {
  if (!have_alarm()) GTEST_SKIP() << "no ARM applets in this build";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  // The alarm plays only a file that fw_file_stat finds: an undecodable one is what reaches the
  // window.
  struct Case {
    // melody_there false means alarm.mp3 is overwritten with text that no decoder takes.
    bool mute, melody_there;  // false: alarm.mp3 holds no sound
    bool device_opened;
    const char* note;  // on stderr, or "" for none
  };
  const Case cases[] = {
      {false, true, true, ""},
      {false, false, true, "phonesim: sound: playback 1 of 0:\\Sounds\\alarm.mp3 is silent: the file cannot be decoded"},
      {true, true, false, ""},
      {true, false, false, ""},
  };
  RgbaImage heard_shot;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mute ? "--mute" : "sound") + (c.melody_there ? ", melody there" : ", no melody"));
    const std::string speaker = file("speaker.raw");
    // The file is removed first, so its existence tells about this case alone.
    fs::remove(speaker);
    ::setenv("SDL_DISKAUDIOFILE", speaker.c_str(), 1);
    if (!c.melody_there) std::ofstream(file("drive0/Sounds/alarm.mp3")) << "ID3, then nothing a decoder can use";
    std::vector<std::string> args;
    if (c.mute) args.push_back("--mute");
    Output o = alarm(args, "frames 2\nwindow-shot " + file("shot.png") + "\nclose\n");
    EXPECT_EQ(o.status, 0) << o.err;
    // stderr holds a sound note exactly in the cases that expect one.
    EXPECT_EQ(o.err.find("phonesim: sound:") != std::string::npos, *c.note != 0) << o.err;
    if (*c.note) {
      EXPECT_NE(o.err.find(c.note), std::string::npos) << o.err;
    }
    EXPECT_EQ(fs::exists(speaker), c.device_opened);
    // The note takes the status line's last row; the rest of the window is as when the melody plays.
    const RgbaImage shot = png("shot.png");
    // The picture from the case that plays sound is kept for the later cases that carry a note.
    if (c.melody_there && !c.mute) heard_shot = shot;
    if (*c.note && heard_shot.width) {
      const window::Layout l = window::Layout::make(132, 176, 2);
      // The note goes on the fourth status row, which starts three row heights below the top of
      // the status area.
      const int last_line = l.status.y + 3 * window::Layout::kStatusLineHeight;
      bool same_above = true, same_line = true;
      for (uint32_t y = 0; y < shot.height; ++y)
        for (uint32_t x = 0; x < shot.width; ++x) {
          const bool same = shot.at(x, y) == heard_shot.at(x, y);
          (int(y) >= last_line && int(y) < last_line + window::Layout::kStatusLineHeight ? same_line : same_above) &= same;
        }
      // Outside that row the window must match the shot taken while the melody played, and inside
      // it the picture must differ.
      EXPECT_TRUE(same_above);
      EXPECT_FALSE(same_line) << "the note is in the status line";
    }
  }
}

}  // namespace
