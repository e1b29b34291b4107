// The plot step: the timeline as a picture, golden-tested on the alarm's whole life.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "parse_with_script.h"
#include "golden.h"
#include "guest_fixture.h"
#include "png_file.h"
#include "runner.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using cli_test::parse;

struct Output {
  int status;
  std::string out, err;
};

// A parse failure returns status -1 with the parse error in err, so it cannot be mistaken for any
// status the run returns.
Output run(const std::vector<std::string>& args) {
  auto inv = parse(args);
  if (!inv) return {-1, "", inv.error()};
  std::ostringstream out, err;
  const int status = phonesim::cli::run(*inv, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace

// A duration with a unit is turned into ticks at 216 per second: 5m is 300 × 216 = 64800 and 366s
// is 79056. A bare number is already in ticks, as with 0 and 100. Words after the plot's arguments
// start the next step, which is why steps counts 2.
TEST(PlotStep, TakesAFileAndOptionallyARangeOfTwoDurations) {
  struct Good {
    std::vector<std::string> words;
    std::optional<uint64_t> from, to;
    size_t steps;
  };
  const Good good[] = {
      {{"plot", "a.png"}, std::nullopt, std::nullopt, 1},
      {{"plot", "a.png", "tasklist"}, std::nullopt, std::nullopt, 2},
      {{"plot", "a.png", "5m", "366s"}, 64800, 79056, 1},
      {{"plot", "a.png", "0", "100", "heap"}, 0, 100, 2},
  };
  for (const Good& g : good) {
    std::vector<std::string> args{"x.elf"};
    args.insert(args.end(), g.words.begin(), g.words.end());
    auto inv = parse(args);
    ASSERT_TRUE(inv) << inv.error();
    ASSERT_EQ(inv->steps.size(), g.steps);
    EXPECT_EQ(inv->steps[0].words(), "plot");
    EXPECT_EQ(cli_test::text(inv->steps[0], "FILE.png"), "a.png");
    EXPECT_EQ(cli_test::maybe_number(inv->steps[0], "FROM"), g.from);
    EXPECT_EQ(cli_test::maybe_number(inv->steps[0], "TO"), g.to);
  }
  // "60s" is 12960 ticks and a bare 216 is 216 ticks, so that end comes before its start and is
  // refused.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"plot"}, "'plot' needs a PNG file to write"},
      {{"plot", "a.png", "5m"}, "'plot a.png 5m' needs an end TO after the start FROM"},
      {{"plot", "a.png", "5m", "later"}, "'later' is not a duration"},
      {{"plot", "a.png", "6m", "5m"}, "the end 5m must come after the start 6m"},
      {{"plot", "a.png", "60s", "216"}, "the end 216 must come after the start 60s"},
  };
  for (const auto& [words, said] : bad) {
    std::vector<std::string> args{"x.elf"};
    args.insert(args.end(), words.begin(), words.end());
    auto inv = parse(args);
    ASSERT_FALSE(inv) << words.back();
    EXPECT_NE(inv.error().find(said), std::string::npos) << inv.error();
  }
}

TEST(PlotStep, DrawsTheAlarmsLifeTheWaitThePulseTheKeyAndTheRestore) {
  const std::string applets = KIT_APPLET_DIR;
  // The test is skipped, not failed, when the build has no ARM applets.
  if (!fs::exists(applets + "/wakebell_new.elf")) GTEST_SKIP() << "no ARM applets in this build";
  TempDir dir;
  // The run is given a copy of the demo's drive0 inside the temporary folder.
  fs::copy(fs::path(KIT_DEMO_DIR) / "drive0", dir.path() / "drive0", fs::copy_options::recursive);
  // The clock plugin runs first, as on a phone; the alarm starts while a ring must wait.
  Output o = run({applets + "/nimbrel_clock_new.elf", "--drive", "0=" + dir.file("drive0"), "postpone", "on", "load",
                  applets + "/wakebell_new.elf", "postpone", "off", "advance", "5m", "advance", "60s", "key", "right_soft",
                  "advance", "5s", "timeline", "plot", dir.file("life.png"), "plot", dir.file("end.png"), "355s", "365s"});
  ASSERT_EQ(o.status, 0) << o.err;
  // 5m + 60s + 5s is 365 s, or 78840 ticks at 216 per second; the second plot starts at 355 s,
  // which is 76680 ticks.
  for (const char* said : {"GUI page 1001 opens  (wakebell_new.elf)", "key right_soft (4)  (user)",
                           "GUI page 1001 closes  (firmware)",
                           "timeline from tick 0 to 78840 drawn into " /* the whole run: 365 s */,
                           "timeline from tick 76680 to 78840 drawn into "})
    EXPECT_NE(o.out.find(said), std::string::npos) << said << "\n" << o.out;
  for (const char* name : {"life", "end"}) {
    phonesim::Result<phonesim::RgbaImage> picture = phonesim::read_png(dir.file(std::string(name) + ".png"));
    ASSERT_TRUE(picture) << picture.error();
    // Each picture is compared with its golden, named alarm_life or alarm_end, under
    // PHONESIM_TEST_DATA.
    EXPECT_TRUE(matches_golden(*picture, PHONESIM_TEST_DATA, std::string("alarm_") + name, PHONESIM_TEST_OUTPUT));
  }
}

TEST(PlotStep, APlotAtTheStartSpansASecondAndAnUnwritableFileStopsTheRun) {
  TempDir dir;
  const std::string image = dir.file("guest.elf");
  const auto bytes = testing_elf::guest_image(kGuestBlob, guest::main_nothing).build();
  // Writes the built guest image's bytes to guest.elf, for the run to load as its image.
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  Output o = run({image, "plot", dir.file("start.png"), "key", "green", "advance", "2s", "plot", dir.file("later.png"), "1s", "2s"});
  ASSERT_EQ(o.status, 0) << o.err;
  // A plot at tick 0, before any time has passed, still spans one second, which is 216 ticks. The
  // later plot's 1s to 2s is 216 to 432.
  EXPECT_NE(o.out.find("timeline from tick 0 to 216 drawn into"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("timeline from tick 216 to 432 drawn into"), std::string::npos) << o.out;
  auto start = phonesim::read_png(dir.file("start.png"));
  auto later = phonesim::read_png(dir.file("later.png"));
  ASSERT_TRUE(start && later);
  EXPECT_EQ(start->width, 960u);
  EXPECT_EQ(start->height, later->height);
  // Both plots share a height, but their contents differ, since the key press and the advance fall
  // between them.
  EXPECT_NE(*start, *later);

  Output bad = run({image, "plot", dir.file("no/such/folder/x.png"), "tasklist"});
  // Status 2 and "argument 2" point at the plot step itself. Because no "> tasklist" appears, the
  // step after the failed plot never runs.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("argument 2: "), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out.find("> tasklist"), std::string::npos) << "the run stops at the failed step";
}
