// What a run reports about itself at the end: images that nothing can run again, and the JUnit
// report of its checks.
#include <filesystem>
#include <fstream>

#include "cli_run.h"
#include "guest_blob.h"
#include "guest_symbols.h"
#include "junit.h"

using namespace phonesim::cli;
namespace fs = std::filesystem;

namespace run_report_test {

// Reads the whole file as bytes. A file that was never written reads as an empty string, so every
// expected piece in a row then fails to be found.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using RunReport = CliRunTest;

// Both images load the same blob and differ only in their entry routine. Only the image whose main
// does nothing is left loaded with no process, timer, routine or page pending. That gives a
// warning, and under --strict the warning alone turns a completed run into kExpectFailed.
TEST_F(RunReport, AnImageThatNothingCanRunAgainIsAWarningAndFailsStrict) {
  const std::string dead = write_guest("dead.elf", kGuestBlob, guest::main_nothing);
  const std::string live = write_guest("live.elf", kGuestBlob, guest::applet_main);
  // The same sentence is looked for after "warning: " on out and, for failing rows, after the
  // --strict reason on err.
  const std::string said = "dead.elf is still loaded, yet no process of it runs and no timer, routine or GUI page of "
                           "it is pending";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int status;
    bool warned;
  } rows[] = {
      {"loaded with nothing", {dead}, kCompleted, true},
      {"under --strict", {dead, "--strict"}, kExpectFailed, true},
      {"its process runs", {live, "--strict"}, kCompleted, false},
      {"its process ended and it unloaded itself", {live, "--strict", "end", "1"}, kCompleted, false},
      // Message 79 starts a timer whose routine lies in the image: it waits, it is not dead.
      {"a timer of it pending", {live, "--strict", "msg", "1", "79", "0"}, kCompleted, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(run(r.args), r.status) << out << err;
    // The check runs both ways: rows with warned false prove that the warning is absent.
    EXPECT_EQ(out.find("warning: " + said) != std::string::npos, r.warned) << out;
    if (r.status == kExpectFailed) {
      EXPECT_NE(err.find("--strict: a warning fails the run: " + said), std::string::npos) << err;
    }
  }
}

// Arguments are numbered from the image: image 1, --junit 2, the path 3, so the first step word is
// argument 4. In the second row "end" is the fifth step word, which makes it argument 8.
// Characters special to XML in the expected name come out as entities, and the \x01 control byte
// must be left out.
TEST_F(RunReport, JunitHasACaseForEachCheckAndTheErrorThatEndedTheRun) {
  const std::string image = write_guest("guest.elf", kGuestBlob, guest::applet_main);
  const std::string xml = (dir / "report.xml").string();
  struct Row {
    const char* what;
    std::vector<std::string> steps;
    int status;
    std::vector<std::string> said;
  } rows[] = {
      {"checks that hold and fail",
       {"expect", "name", "1", "Тест 0", "expect", "name", "1", "<b>&\x01"},
       kExpectFailed,
       {"<testsuites name=\"phonesim\" tests=\"2\" failures=\"1\" errors=\"0\"",
        "<testcase name=\"argument 4: expect name 1 Тест 0\" classname=\"guest.elf\"",
        "<failure message=\"expected process 1 named &quot;&lt;b&gt;&amp;", "found the name &quot;Тест 0&quot;</failure>",
        "<system-out>phonesim ended with status 3: an expectation failed"}},
      {"a step that could not be carried out", {"expect", "name", "1", "Тест 0", "end", "9"}, kBadInput,
       {"tests=\"2\" failures=\"0\" errors=\"1\"", "<testcase name=\"argument 8: end 9\"",
        "<error message=\"argument 8: there is no process 9\" type=\"fault\""}},
      {"a warning that failed --strict", {"--strict", "msg", "1", "78", "0", "end", "1"}, kExpectFailed,
       {"<testcase name=\"--strict\"", "<failure message=\"guest.elf was unloaded but left block 0x"}},
      {"a clean run", {"end", "1", "expect", "clean"}, kCompleted,
       {"tests=\"1\" failures=\"0\" errors=\"0\"", "phonesim ended with status 0: the run completed\nend of run at tick 0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Removing the report first keeps the previous row's file from satisfying this row's finds.
    fs::remove(xml);
    std::vector<std::string> args = {image, "--junit", xml};
    args.insert(args.end(), r.steps.begin(), r.steps.end());
    EXPECT_EQ(run(args), r.status) << out << err;
    const std::string report = read_all(xml);
    for (const std::string& s : r.said) EXPECT_NE(report.find(s), std::string::npos) << "missing '" << s << "' in\n" << report;
    // Only the first row writes \x01, inside the expected name of its failing check.
    EXPECT_EQ(report.find('\x01'), std::string::npos) << "a control byte reached the XML";
  }
}

// link.xml is a symlink whose target does not exist. The run must refuse to write through it: a
// run with no failing step ends with kBadInput, and the target file is never created.
TEST_F(RunReport, AJunitReportThatCannotBeWrittenFailsARunThatPassed) {
  const std::string image = write_guest("guest.elf", kGuestBlob, guest::applet_main);
  fs::create_symlink(dir / "elsewhere.xml", dir / "link.xml");
  EXPECT_EQ(run({image, "--junit", (dir / "link.xml").string()}), kBadInput) << out << err;
  EXPECT_NE(err.find("--junit: cannot write "), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.xml"));
}

}  // namespace run_report_test
