// The expectation steps at run time: each holding and failing, what a failure says it expected
// and found, exit status 3, the pictures a differing screen leaves, --update-goldens and --strict.
#include <filesystem>
#include <fstream>

#include "cli_run.h"
#include "guest_blob.h"
#include "guest_symbols.h"
#include "gui_blob.h"
#include "gui_symbols.h"
#include "phone_blob.h"
#include "phone_symbols.h"
#include "png_file.h"

using namespace phonesim::cli;
namespace fs = std::filesystem;

namespace {

// A scenario. `out` holds pieces that must appear in stdout in the listed order. `err` holds text
// that stderr must contain; an empty string always matches.
struct Case {
  const char* what;
  const char* guest;  // "guest", "phone" or "gui"
  std::vector<std::string> steps;
  int status;
  std::vector<std::string> out;  // in this order in the output
  std::string err;
};

class ExpectSteps : public CliRunTest {
 protected:
  // Any name other than "phone" or "gui" picks the plain guest image.
  std::string guest(const std::string& which) {
    if (which == "phone") return write_guest("phone.elf", kPhoneBlob, phone_guest::applet_main);
    if (which == "gui") return write_guest("gui.elf", kGuiBlob, gui_guest::applet_main);
    return write_guest("guest.elf", kGuestBlob, guest::applet_main);
  }

  void check(const Case& c) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.steps;
    // The guest image becomes the first argument, so error messages count arguments from it. In
    // {guest, "expect", ...}, "expect" is argument 2.
    args.insert(args.begin(), guest(c.guest));
    EXPECT_EQ(run(args), c.status) << out << err;
    std::string rest = out;
    for (const std::string& expected : c.out) {
      const size_t at = rest.find(expected);
      ASSERT_NE(at, std::string::npos) << "missing '" << expected << "' in order in\n" << out;
      // The next search starts where this piece was found, not after it. A piece may begin at the
      // same spot, but never earlier.
      rest = rest.substr(at);
    }
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    // A failed expectation stops the run, so the closing "end of run" line never appears.
    if (c.status == kExpectFailed) {
      EXPECT_EQ(out.find("end of run"), std::string::npos) << "a failure ends the run";
    }
  }
};

TEST_F(ExpectSteps, EachExpectationHoldsOrSaysWhatItExpectedAndFound) {
  // The "name differs" case has a tasklist after the failing step. That tasklist never runs, and
  // the error names argument 2, where "expect" stands after the image.
  const Case cases[] = {
      {"name holds", "guest", {"expect", "name", "1", "Тест 0"}, kCompleted,
       {"> expect name 1 Тест 0", "  holds: process 1 named \"Тест 0\"", "end of run"}, ""},
      {"name differs", "guest", {"expect", "name", "1", "Тест 1", "tasklist"}, kExpectFailed,
       {"  fails: expected process 1 named \"Тест 1\"\n  found the name \"Тест 0\"\n"},
       "phonesim: argument 2: 'expect name 1 Тест 1' does not hold"},
      {"name of no process", "guest", {"expect", "name", "7", "x"}, kExpectFailed,
       {"found no process 7 (processes: 1 \"Тест 0\")"}, "does not hold"},
      {"clean holds", "guest", {"end", "1", "expect", "clean"}, kCompleted,
       {"holds: nothing left: no process, image, heap block, open file, GUI page, playback or vibration"}, ""},
      {"clean lists what is left", "guest", {"expect", "clean"}, kExpectFailed,
       {"  fails: expected nothing left\n  found 1 process: 1 \"Тест 0\"\n", "    1 image loaded: guest.elf at 0x",
        "    2 heap blocks live:\n      0x", " bytes, guest.elf)\n      0x", " bytes, process 1 record)"},
       "'expect clean' does not hold"},
      {"clean sees the vibration left on", "phone", {"msg", "1", "51", "0", "expect", "clean"}, kExpectFailed,
       {"found 1 process", "the vibration on at power 70"}, ""},
      {"clean sees a page", "gui", {"expect", "clean"}, kExpectFailed, {"1 GUI page open: 1001 (process 1)"}, ""},
      {"timeline holds", "guest", {"profile", "3", "expect", "timeline", "Outdoor"}, kCompleted,
       {"holds: an event whose text contains \"Outdoor\": tick", "profile 3 (Outdoor)  (command line)"}, ""},
      {"timeline without events", "guest", {"expect", "timeline", "vibration"}, kExpectFailed,
       {"expected an event whose text contains \"vibration\"\n  found no events"}, ""},
      {"timeline without that event", "phone", {"profile", "3", "msg", "1", "51", "0", "expect", "timeline", "vibration 7 "},
       kExpectFailed, {"found 2 events, none containing it:\n", "    tick", "profile 3 (Outdoor)", "vibration 70"}, ""},
      {"text with no page", "guest", {"expect", "text", "Тест"}, kExpectFailed,
       {"expected a drawn text containing \"Тест\"\n  found no text drawn (no GUI page is open)"}, ""},
      {"text of a page that draws none", "gui", {"redraw", "expect", "text", "x"}, kExpectFailed,
       {"found no text drawn since GUI page 1001 was last drawn"}, ""},
  };
  // Each case runs as its own process with its own SCOPED_TRACE label.
  for (const Case& c : cases) check(c);
}

TEST_F(ExpectSteps, FilesAreFoundAsTheAppletWouldFindThem) {
  const fs::path drive = dir / "drive4";
  // The Cyrillic folder and file check that names match regardless of case, as the applet sees
  // them. a.txt holds 5 bytes and б.txt holds 3.
  fs::create_directories(drive / "Папка");
  fs::create_directories(drive / "sub");
  std::ofstream(drive / "a.txt") << "hello";
  std::ofstream(drive / "Папка" / "б.txt") << "abc";
  const std::string d4 = "4=" + drive.string();
  const Case cases[] = {
      {"any case", "guest", {"--drive", d4, "expect", "file", "4:\\A.TXT", "5"}, kCompleted,
       {"holds: the file 4:\\A.TXT of 5 bytes"}, ""},
      {"Cyrillic names", "guest", {"--drive", d4, "expect", "file", "4:\\папка\\Б.txt", "3"}, kCompleted, {"holds"}, ""},
      {"another size", "guest", {"--drive", d4, "expect", "file", "4:\\a.txt", "6"}, kExpectFailed,
       {"expected the file 4:\\a.txt of 6 bytes\n  found the file of 5 bytes"}, ""},
      {"missing", "guest", {"--drive", d4, "expect", "file", "4:\\b.txt", "0"}, kExpectFailed, {"found no such file ("}, ""},
      {"a folder", "guest", {"--drive", d4, "expect", "file", "4:\\sub", "0"}, kExpectFailed, {"found no plain file there"}, ""},
      {"the drive itself", "guest", {"--drive", d4, "expect", "file", "4:\\", "0"}, kExpectFailed,
       {"found no plain file there"}, ""},
      {"no such drive", "guest", {"--drive", d4, "expect", "file", "5:\\a.txt", "5"}, kExpectFailed,
       {"found no drive 5 in this run (--drive 5=DIR)"}, ""},
      {"a path leading out", "guest", {"--drive", d4, "expect", "file", "4:\\..\\drive4\\a.txt", "5"}, kExpectFailed,
       {"found a path the phone refuses"}, ""},
      {"not Windows-1251", "guest", {"--drive", d4, "expect", "file", "4:\\\xF0\x9F\x98\x80.txt", "5"}, kExpectFailed,
       {"found a path that the phone cannot write (not Windows-1251 text)"}, ""},
  };
  for (const Case& c : cases) check(c);
}

// The guest draws nothing: its 8x6 screen stays the start colour, so goldens are made here.
class ExpectScreen : public ExpectSteps {
 protected:
  // The colour every screen pixel keeps, because this guest draws nothing.
  const phonesim::Rgba black{0, 0, 0, 255};
  // Writes the picture as a PNG under the test folder and returns its path, ready to pass to
  // "expect screen".
  std::string golden(const std::string& name, phonesim::RgbaImage picture) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(phonesim::write_png(path, picture));
    return path;
  }
  // Options go before the step so they apply to it.
  int expect_screen(const std::string& path, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {guest("guest"), "--screen", "8x6"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"expect", "screen", path});
    return run(args);
  }
  // A picture that cannot be read records a failure and yields an empty image, so comparisons that
  // follow fail instead of crashing.
  phonesim::RgbaImage read(const std::string& name) {
    auto p = phonesim::read_png((dir / name).string());
    EXPECT_TRUE(p) << p.error();
    return p ? *p : phonesim::RgbaImage{};
  }
};

TEST_F(ExpectScreen, AnEqualScreenHoldsAndClearsWhatAnEarlierFailureLeft) {
  const std::string path = golden("same.png", phonesim::RgbaImage(8, 6, black));
  // Leftovers from an earlier failure must be removed when the screen matches.
  std::ofstream(dir / "same.actual.png") << "stale";
  std::ofstream(dir / "same.diff.png") << "stale";
  EXPECT_EQ(expect_screen(path), kCompleted) << out << err;
  EXPECT_NE(out.find("holds: the screen equal to " + path), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "same.actual.png"));
  EXPECT_FALSE(fs::exists(dir / "same.diff.png"));
}

TEST_F(ExpectScreen, ADifferentScreenNamesTheFirstPixelAndLeavesActualAndDiffPictures) {
  phonesim::RgbaImage want(8, 6, black);
  // Two pixels differ from the all-black screen. Scanning row by row, (3, 2) comes before (7, 5),
  // so it is the one named first. Even (1,0,0) counts as a difference.
  want.at(3, 2) = {255, 255, 255, 255};
  want.at(7, 5) = {1, 0, 0, 255};
  const std::string path = golden("page.png", want);
  EXPECT_EQ(expect_screen(path), kExpectFailed) << out << err;
  EXPECT_NE(out.find("found 2 pixels differ, the first at (3, 2): golden (255,255,255,255), screen (0,0,0,255); "
                     "the screen is in " + (dir / "page.actual.png").string() +
                     ", the differing pixels in red in " + (dir / "page.diff.png").string()),
            std::string::npos)
      << out;
  EXPECT_NE(err.find("'expect screen " + path + "' does not hold"), std::string::npos) << err;
  // The actual picture is the screen as it was: 8x6 and all black.
  EXPECT_EQ(read("page.actual.png"), phonesim::RgbaImage(8, 6, black));
  const phonesim::RgbaImage diff = read("page.diff.png");
  ASSERT_EQ(diff.width, 8u);
  ASSERT_EQ(diff.height, 6u);
  const phonesim::Rgba red{255, 0, 0, 255}, faded{128, 128, 128, 255};
  // In the diff picture, the two differing pixels are red and every other pixel is the faded grey.
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      EXPECT_EQ(diff.at(x, y), (x == 3 && y == 2) || (x == 7 && y == 5) ? red : faded) << x << "," << y;
}

TEST_F(ExpectScreen, AGoldenOfAnotherSizeDiffersWhereOnlyOneHasPixels) {
  // The golden lacks row 5 of the 8x6 screen. That leaves 8 pixels with no golden counterpart, the
  // first at (0, 5), and the diff takes the screen's height of 6.
  const std::string path = golden("small.png", phonesim::RgbaImage(8, 5, black));
  EXPECT_EQ(expect_screen(path), kExpectFailed) << out << err;
  EXPECT_NE(out.find("found the golden is 8x5, the screen 8x6; 8 pixels differ, the first at (0, 5): golden (none), "
                     "screen (0,0,0,255)"),
            std::string::npos)
      << out;
  EXPECT_EQ(read("small.diff.png").height, 6u);
}

TEST_F(ExpectScreen, AMissingGoldenFailsKeepingTheScreenAndUpdateGoldensWritesIt) {
  const std::string path = (dir / "new.png").string();
  // With no golden, the check fails but still keeps the screen as new.actual.png.
  EXPECT_EQ(expect_screen(path), kExpectFailed) << out << err;
  EXPECT_NE(out.find("found no golden to compare with: "), std::string::npos) << out;
  EXPECT_NE(out.find("(--update-goldens writes the golden)"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "new.actual.png"));

  // The first --update-goldens run writes the golden. The second finds it already matching, and
  // after that a plain check holds.
  EXPECT_EQ(expect_screen(path, {"--update-goldens"}), kCompleted) << out << err;
  EXPECT_NE(out.find("holds: " + path + " written from the screen (--update-goldens)"), std::string::npos) << out;
  EXPECT_EQ(read("new.png"), phonesim::RgbaImage(8, 6, black));
  EXPECT_EQ(expect_screen(path, {"--update-goldens"}), kCompleted) << out << err;
  EXPECT_NE(out.find("holds: " + path + " already matches the screen (--update-goldens)"), std::string::npos) << out;
  EXPECT_EQ(expect_screen(path), kCompleted) << out << err;

  // A golden that cannot be written is bad input, not a passing test.
  EXPECT_EQ(expect_screen((dir / "no" / "such" / "x.png").string(), {"--update-goldens"}), kBadInput) << out;
  EXPECT_NE(err.find("--update-goldens: "), std::string::npos) << err;
}

TEST_F(ExpectSteps, StrictTurnsAWarningIntoAFailure) {
  // Message 78 makes the guest allocate a block it never frees.
  const std::vector<std::string> leak = {"msg", "1", "78", "0", "end", "1", "tasklist"};
  // The same leak is only a warning without --strict. With --strict, the failure is reported at
  // argument 7, the "end" step, counting the image as argument 1.
  const Case cases[] = {
      {"a leak is a warning", "guest", leak, kCompleted,
       {"> end 1", "warning: guest.elf was unloaded but left block 0x", "> tasklist", "end of run"}, ""},
      {"--strict fails the run after the step", "guest", {"--strict", "msg", "1", "78", "0", "end", "1", "tasklist"},
       kExpectFailed, {"> end 1", "warning: guest.elf was unloaded but left block"},
       "phonesim: argument 7: --strict: a warning fails the run: guest.elf was unloaded but left block 0x"},
      {"--strict on a clean run", "guest", {"--strict", "end", "1", "expect", "clean"}, kCompleted, {"end of run"}, ""},
  };
  for (const Case& c : cases) check(c);
  // At this point, `out` holds the last case's output, the clean --strict run, which must show no
  // warning at all.
  EXPECT_EQ(out.find("warning"), std::string::npos);

  // Running the --strict leak case again leaves its output in `out`, so the check below sees that
  // run. The run must have stopped before tasklist.
  check(cases[1]);
  EXPECT_EQ(out.find("> tasklist"), std::string::npos) << "the run ends at the step that warned";
}

}  // namespace
