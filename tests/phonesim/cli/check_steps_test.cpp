// The steps that make a run a fuller test: a phone file compared byte for byte with a golden,
// the checks that something is gone, restart and `image`, repeat, and where a failed check
// keeps what it found.
#include <filesystem>
#include <fstream>

#include "cli_run.h"
#include "goldens.h"
#include "guest_blob.h"
#include "guest_symbols.h"

using namespace phonesim::cli;
namespace fs = std::filesystem;

namespace check_steps_test {

// Reads a whole file as bytes; a missing file yields an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CheckSteps : public CliRunTest {
 protected:
  // The base SetUp creates `dir` first, and everything else lives inside it. drive4 is given to
  // the run as phone drive 4, and project holds the script together with its goldens.
  void SetUp() override {
    CliRunTest::SetUp();
    image = write_guest("guest.elf", kGuestBlob, guest::applet_main);
    fs::create_directories(dir / "drive4");
    fs::create_directories(dir / "project");
  }
  void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Runs the steps of a script file in the project folder, as --script reads it.
  int run_script(const std::string& text, std::vector<std::string> options = {}) {
    // The script always lands in project, and the tests below expect the goldens it names to be
    // found in that same folder.
    put(dir / "project" / "test.phonesim", text);
    std::vector<std::string> args = {image, "--drive", "4=" + (dir / "drive4").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--script", (dir / "project" / "test.phonesim").string()});
    // Unlike run(), this goes through parse_command_line with read_script_file, so the script is
    // read from disk and a refused command line ends as kBadInput.
    return run_as_main(args);
  }
  std::string image;
};

// The report gives both sizes and the first differing offset in decimal and in hex. Each side's
// dump marks that byte in brackets, or shows [end] where the side has run out. In the long case
// the difference is at offset 40, so the window starts 16 bytes earlier at 24 (0x18) and also
// stops 16 bytes after it.
TEST(ByteDifference, NamesBothSizesTheFirstOffsetAndSixteenBytesEachSide) {
  std::string long_golden(64, 'A'), long_file(64, 'A');
  long_file[40] = 'B';
  struct Row {
    const char* what;
    std::string golden, file;
    std::vector<std::string> said;
  } rows[] = {
      {"a byte differs", "abcdef", "abcXef",
       {"the golden holds 6 bytes, the file 6; they differ first at offset 3 (0x00000003):",
        "golden 0x00000000: 61 62 63 [64] 65 66", "file   0x00000000: 61 62 63 [58] 65 66"}},
      {"the file goes on", "abc", "abcd",
       {"the golden holds 3 bytes, the file 4; they differ first at offset 3",
        "golden 0x00000000: 61 62 63 [end]", "file   0x00000000: 61 62 63 [64]"}},
      {"the file ends early", "abcd", "",
       {"the golden holds 4 bytes, the file 0; they differ first at offset 0",
        "golden 0x00000000: [61] 62 63 64", "file   0x00000000: [end]"}},
      {"only 16 bytes each side", long_golden, long_file,
       {"offset 40 (0x00000028)",
        "golden 0x00000018: " + std::string("41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 [41] ") +
            "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41\n",
        "file   0x00000018: 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 [42] 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string d = describe_byte_difference(r.golden, r.file);
    for (const std::string& s : r.said) EXPECT_NE(d.find(s), std::string::npos) << "missing '" << s << "' in\n" << d;
  }
  // Equal inputs produce an empty report, which is how a caller can tell a match.
  EXPECT_EQ(describe_byte_difference("same", "same"), "");
}

TEST_F(CheckSteps, ExpectFileComparesBytesWithAGoldenAndKeepsWhatItFound) {
  put(dir / "drive4" / "notes.txt", "one\ntwo\n");
  struct Row {
    const char* what;
    const char* golden;  // the golden's bytes; nullptr: none
    std::vector<std::string> options;
    int status;
    std::vector<std::string> said;
    // By default the actual file sits next to the golden as <golden>.actual; --actual-dir moves it
    // elsewhere. It is kept even when no golden exists.
    const char* kept;  // where the file's bytes are kept, within `dir`; nullptr: nowhere
  } rows[] = {
      {"equal", "one\ntwo\n", {}, kCompleted, {"holds: the file 4:\\notes.txt equal to "}, nullptr},
      {"differs", "one\nTwo\n", {}, kExpectFailed,
       {"found the golden holds 8 bytes, the file 8; they differ first at offset 4 (0x00000004):",
        "golden 0x00000000: 6f 6e 65 0a [54] 77 6f 0a", "file   0x00000000: 6f 6e 65 0a [74] 77 6f 0a",
        "the file's bytes are in " + (dir / "project" / "notes.golden.actual").string()},
       "project/notes.golden.actual"},
      {"no golden", nullptr, {}, kExpectFailed, {"found no golden to compare with: cannot read "}, "project/notes.golden.actual"},
      {"actuals elsewhere", "x", {"--actual-dir", (dir / "out" / "actual").string()}, kExpectFailed,
       {"the file's bytes are in " + (dir / "out" / "actual" / "notes.golden.actual").string()},
       "out/actual/notes.golden.actual"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Leftovers from the previous row are removed so that they cannot satisfy or spoil this row's
    // checks.
    fs::remove_all(dir / "out");
    fs::remove(dir / "project" / "notes.golden.actual");
    fs::remove(dir / "project" / "notes.golden");
    if (r.golden) put(dir / "project" / "notes.golden", r.golden);
    // The golden name is looked up in project, and 4:\notes.txt maps to drive4/notes.txt.
    EXPECT_EQ(run_script("expect file 4:\\notes.txt notes.golden\n", r.options), r.status) << out << err;
    for (const std::string& s : r.said) EXPECT_NE(out.find(s), std::string::npos) << "missing '" << s << "' in\n" << out;
    if (r.kept) {
      EXPECT_EQ(slurp(dir / r.kept), "one\ntwo\n");
    }
    // The project folder holds an actual only when the row keeps it there; with --actual-dir,
    // nothing may land next to the golden.
    EXPECT_EQ(fs::exists(dir / "project" / "notes.golden.actual"), r.kept && fs::path(r.kept).parent_path() == "project");
  }
}

TEST_F(CheckSteps, ExpectFileGoldensAreWrittenByUpdateGoldensAndStaleActualsCleared) {
  // The three runs check the golden being written, the golden already matching, and a plain
  // passing run. By the end, the stale actual planted beforehand must be gone.
  put(dir / "drive4" / "best.dat", std::string("\x00\x01\xff", 3));
  put(dir / "project" / "best.golden.actual", "stale");
  EXPECT_EQ(run_script("expect file 4:\\best.dat best.golden\n", {"--update-goldens"}), kCompleted) << out << err;
  EXPECT_NE(out.find("best.golden written from the file 4:\\best.dat (--update-goldens)"), std::string::npos) << out;
  EXPECT_EQ(slurp(dir / "project" / "best.golden"), std::string("\x00\x01\xff", 3));
  EXPECT_EQ(run_script("expect file 4:\\best.dat best.golden\n", {"--update-goldens"}), kCompleted) << out << err;
  EXPECT_NE(out.find("already matches the file"), std::string::npos) << out;
  EXPECT_EQ(run_script("expect file 4:\\best.dat best.golden\n"), kCompleted) << out << err;
  EXPECT_FALSE(fs::exists(dir / "project" / "best.golden.actual")) << "what an earlier failure kept tells nothing now";
  // Digits alone are still the size form.
  EXPECT_EQ(run_script("expect file 4:\\best.dat 3\n"), kCompleted) << out << err;
  EXPECT_NE(out.find("holds: the file 4:\\best.dat of 3 bytes"), std::string::npos) << out;
}

TEST_F(CheckSteps, AbsenceChecksHoldWhenTheThingIsGoneAndSayWhatIsThere) {
  put(dir / "drive4" / "a.txt", "x");
  fs::create_directories(dir / "drive4" / "sub");
  const std::string d4 = "4=" + (dir / "drive4").string();
  struct Row {
    const char* what;
    std::vector<std::string> steps;
    int status;
    std::string said;
  } rows[] = {
      {"a missing file", {"expect", "no", "file", "4:\\b.txt"}, kCompleted, "holds: no file 4:\\b.txt"},
      {"a missing file in a missing folder", {"expect", "no", "file", "4:\\none\\b.txt"}, kCompleted, "holds: no file"},
      {"a file there, found in any case", {"expect", "no", "file", "4:\\A.TXT"}, kExpectFailed,
       "expected no file 4:\\A.TXT\n  found the file " + (dir / "drive4" / "a.txt").string()},
      {"a folder there", {"expect", "no", "file", "4:\\sub"}, kExpectFailed, "found no plain file there"},
      {"no such drive", {"expect", "no", "file", "5:\\a.txt"}, kExpectFailed, "found no drive 5 in this run"},
      {"a path leading out", {"expect", "no", "file", "4:\\..\\x"}, kExpectFailed, "found a path the phone refuses"},
      {"the process runs", {"expect", "no", "name", "1"}, kExpectFailed,
       "expected no process 1 (it ended, or never ran)\n  found process 1 still runs, named \"Тест 0\""},
      {"the process ended", {"end", "1", "expect", "no", "name", "1"}, kCompleted, "holds: no process 1"},
      {"no page, no text", {"expect", "no", "text", "Тест"}, kCompleted, "holds: no drawn text containing \"Тест\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row is a fresh run with only drive 4 mounted, so no process or drive state carries over
    // between rows.
    std::vector<std::string> args = {image, "--drive", d4};
    args.insert(args.end(), r.steps.begin(), r.steps.end());
    EXPECT_EQ(run(args), r.status) << out << err;
    EXPECT_NE(out.find(r.said), std::string::npos) << out;
  }
}

TEST_F(CheckSteps, RepeatRunsAStepNTimesEachShownAndStopsAtTheFirstFailure) {
  // The repeat is echoed once, then each pass is echoed with its count, "(k of 3)".
  EXPECT_EQ(run({image, "repeat", "3", "tasklist", "expect", "name", "1", "Тест 3"}), kCompleted) << out << err;
  for (const char* s : {"> repeat 3 tasklist\n", "> tasklist (1 of 3)\n", "> tasklist (3 of 3)\n", "holds: process 1 named \"Тест 3\""})
    EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;

  // The check fails on the first pass because process 1 is running, and the run stops there with
  // kExpectFailed; err names the failing step.
  EXPECT_EQ(run({image, "repeat", "5", "expect", "no", "name", "1"}), kExpectFailed) << out << err;
  EXPECT_NE(out.find("(1 of 5)"), std::string::npos);
  EXPECT_EQ(out.find("(2 of 5)"), std::string::npos) << "a failure ends the run";
  EXPECT_NE(err.find("'expect no name 1' does not hold"), std::string::npos) << err;
}

TEST(RepeatParse, TheStepIsReadAsAnyStepAndBadOnesAreRefused) {
  // The repeat and its step form a single step whose text is "repeat 64 key down"; the words after
  // the repeated step start the next step. Counts must lie between 1 and 100000, and a repeat
  // cannot contain another repeat.
  auto inv = cli_test::parse({"a.elf", "repeat", "64", "key", "down", "status"});
  ASSERT_TRUE(inv) << inv.error();
  ASSERT_EQ(inv->steps.size(), 2u);
  EXPECT_EQ(inv->steps[0].text, "repeat 64 key down");
  EXPECT_TRUE(inv->steps[1].is("status"));
  struct Row {
    std::vector<std::string> args;
    const char* said;
  } rows[] = {
      {{"a.elf", "repeat", "0", "redraw"}, "count '0' is not a number from 1 to 100000"},
      {{"a.elf", "repeat", "100001", "redraw"}, "from 1 to 100000"},
      {{"a.elf", "repeat", "3"}, "'repeat 3' needs a step to repeat"},
      {{"a.elf", "repeat", "3", "jump"}, "unknown step 'jump'"},
      {{"a.elf", "repeat", "3", "repeat", "3", "redraw"}, "a repeated step cannot repeat steps itself"},
      {{"a.elf", "expect", "no", "thing"}, "'expect no thing': expected no text, no file or no name"},
      {{"a.elf", "expect", "no"}, "'expect no' needs what to expect: no text, no file or no name"},
  };
  for (const Row& r : rows) {
    auto bad = cli_test::parse(r.args);
    ASSERT_FALSE(bad) << r.said;
    EXPECT_NE(bad.error().find(r.said), std::string::npos) << bad.error();
  }
}

TEST_F(CheckSteps, RestartLoadsTheImageUnderTestAgainAndImageNamesIt) {
  put(dir / "drive4" / "kept.txt", "kept");
  // The run starts from another folder than the image's: `image` still finds it.
  EXPECT_EQ(run_script("restart\nexpect no name 1\nexpect name 2 Тест 0\nexpect file 4:\\kept.txt 4\n"
                       "load image\nexpect name 3 Тест 0\n"),
            kCompleted)
      << out << err;
  for (const char* s : {"> restart\n  process 1 ended\n  guest.elf unloaded itself", "loaded guest.elf",
                        "process 2 started (guest.elf)", "process 3 started (guest.elf)"})
    EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
}

TEST_F(CheckSteps, RestartOfAnImageThatStaysLoadedSaysSo) {
  // This guest never unloads itself. restart warns about that but the run still completes.
  const std::string stays = write_guest("stays.elf", kGuestBlob, guest::main_nothing);
  EXPECT_EQ(run({stays, "restart"}), kCompleted) << out << err;
  EXPECT_NE(out.find("warning: stays.elf did not unload itself"), std::string::npos) << out;
}

}  // namespace check_steps_test
