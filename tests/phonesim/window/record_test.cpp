// --record: a window's run, driven by its script on SDL's offscreen driver, written as a
// scenario that replays headless to the same screen, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "png_file.h"
#include "runner.h"
#include "steps.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace phonesim;

namespace record_test {

struct Ran {
  int status;
  std::string out, err;
};

Ran run_args(const std::vector<std::string>& args) {
  auto inv = cli::parse_command_line(args, cli::read_script_file);
  if (!inv) return {-1, "", inv.error()};
  std::ostringstream out, err;
  const int status = cli::run(*inv, out, err);
  return {status, out.str(), err.str()};
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Record, AWindowRunReplaysHeadlessToTheSameScreen) {
  const std::string image = std::string(KIT_APPLET_DIR) + "/pageprobe_new.elf";
  if (!fs::exists(image)) GTEST_SKIP() << "no ARM applets in this build";
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  // Keys from the computer's keyboard and the keypad, time passing between them, then closed.
  std::ofstream(dir.file("drive.txt")) << "press Return\nadvance 2s\nclick up\nframes 2\nadvance 90\npress 5\nclose\n";
  fs::create_directories(dir.path() / "rec");
  const std::string recording = (dir.path() / "rec" / "run.phonesim").string();
  Ran window = run_args({"--window", "--window-script", dir.file("drive.txt"), "--record", recording, image,
                         "expect", "name", "1", "pageprobe"});
  ASSERT_EQ(window.status, 0) << window.out << window.err;
  EXPECT_NE(window.out.find("recorded the window's run in " + recording + " (its last screen in run.png)"),
            std::string::npos)
      << window.out;
  const std::string text = read_all(recording);
  // The steps of the command line, then each key after the ticks before it, then the screen.
  const std::string steps = text.substr(text.find('\n') + 1);
  EXPECT_EQ(steps, "expect name 1 pageprobe\nkey enter\nadvance 2s\nkey up\nadvance 90\nkey num5\nexpect screen run.png\n")
      << text;
  ASSERT_TRUE(read_png((dir.path() / "rec" / "run.png").string()));

  Ran replay = run_args({image, "--script", recording});
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
  EXPECT_NE(replay.out.find("holds: the screen equal to "), std::string::npos) << replay.out;
}

}  // namespace record_test
