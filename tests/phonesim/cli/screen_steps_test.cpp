// The screen on the command line: --screen WxH and the screenshot step.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "parse_with_script.h"
#include "guest_fixture.h"
#include "png_file.h"
#include "runner.h"
#include "temp_dir.h"

using cli_test::parse;

// With --screen 40x30, a screenshot with no zoom is 40 by 30 pixels and zoom 3 gives 120 by 90.
// zoomed(*one, 3) must equal the zoom-3 file, so the larger shot is the smaller one scaled pixel
// by pixel.
TEST(ScreenSteps, ScreenshotsTakeTheScreenSizeTimesTheZoom) {
  TempDir dir;
  const std::string image = dir.file("guest.elf");
  const auto bytes = testing_elf::guest_image(kGuestBlob, guest::main_nothing).build();
  // The cast is needed because write takes a signed streamsize while size() is unsigned.
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  auto inv = parse({image, "--screen", "40x30", "screenshot", dir.file("one.png"), "screenshot", dir.file("three.png"), "3"});
  ASSERT_TRUE(inv) << inv.error();
  std::ostringstream out, err;
  ASSERT_EQ(phonesim::cli::run(*inv, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("screen written to " + dir.file("three.png") + " (zoom 3)"), std::string::npos) << out.str();
  auto one = phonesim::read_png(dir.file("one.png"));
  auto three = phonesim::read_png(dir.file("three.png"));
  ASSERT_TRUE(one && three);
  EXPECT_EQ(one->width, 40u);
  EXPECT_EQ(one->height, 30u);
  EXPECT_EQ(three->width, 120u);
  EXPECT_EQ(three->height, 90u);
  EXPECT_EQ(phonesim::zoomed(*one, 3), *three);

  // A file that cannot be written is bad input, not a crash.
  auto bad = parse({image, "screenshot", dir.file("no/such/folder/x.png")});
  // The path is only a word when parsing, so parsing succeeds. The error comes from run, which
  // returns kBadInput and names the file.
  ASSERT_TRUE(bad);
  std::ostringstream out2, err2;
  EXPECT_EQ(phonesim::cli::run(*bad, out2, err2), phonesim::cli::kBadInput);
  EXPECT_NE(err2.str().find("x.png"), std::string::npos) << err2.str();
}

// Each list must fail to parse: a size with no "x", a zero width, a height of 5000, a negative
// width, --screen with no value, zooms 0 and 17 (outside 1 to 16), and a screenshot with no file.
TEST(ScreenSteps, BadSizesAndZoomsAreRefused) {
  for (std::vector<std::string> args : {
           std::vector<std::string>{"a.elf", "--screen", "132"},
           {"a.elf", "--screen", "0x176"},
           {"a.elf", "--screen", "132x5000"},
           {"a.elf", "--screen", "-1x10"},
           {"a.elf", "--screen"},
           {"a.elf", "screenshot", "s.png", "0"},
           {"a.elf", "screenshot", "s.png", "17"},
           {"a.elf", "screenshot"},
       }) {
    auto inv = parse(args);
    // The last word is printed to tell the failing case apart.
    EXPECT_FALSE(inv) << args.back();
  }
  // "tasklist" after "s.png" is not taken as a zoom, so there are two steps and ZOOM is absent,
  // which means zoom 1.
  auto ok = parse({"a.elf", "--screen", "176x220", "screenshot", "s.png", "tasklist"});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->screen_width, 176u);
  EXPECT_EQ(ok->screen_height, 220u);
  ASSERT_EQ(ok->steps.size(), 2u);
  EXPECT_EQ(cli_test::maybe_number(ok->steps[0], "ZOOM"), std::nullopt) << "left out: zoom 1";
}
