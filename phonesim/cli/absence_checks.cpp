// The checks that something is not there: a drawn text, a file on a drive, a process. Each
// names what it found when it is there after all.
#include "drawing.h"
#include "expectations.h"
#include "guest_text.h"
#include "gui_pages.h"
#include "wide_text.h"

namespace phonesim::cli {

namespace {

// Passes the applet's text through shown_text, so a text found on screen is quoted the same way as
// the text the script expected.
std::string in_quotes(const std::string& t) { return "\"" + shown_text(t) + "\""; }

// The argument record that the "expect no text" row's text_arg fills.
struct AbsentText {
  std::string text;
};
// The first recorded text that contains a.text as a substring fails the check and is named;
// "Count" is found in "Count: 3". Without a screen area nothing was drawn, so the check holds.
Result<Verdict> expect_no_text(Simulator& sim, const Step&, const AbsentText& a, bool) {
  const std::string expected = "no drawn text containing " + in_quotes(a.text);
  if (const ScreenArea* screen = sim.area<ScreenArea>())
    for (const DrawnText& t : screen->texts())
      if (t.text.find(a.text) != std::string::npos) return Verdict{false, expected, "the drawn text " + in_quotes(t.text)};
  return Verdict{true, expected, ""};
}

struct AbsentFile {
  std::string path;
};
Result<Verdict> expect_no_file(Simulator& sim, const Step&, const AbsentFile& a, bool) {
  const std::string expected = "no file " + a.path;
  const PhoneFile f = find_phone_file(sim, a.path);
  // A regular file at the path fails the check, and the message gives its host location.
  if (f.host) return Verdict{false, expected, "the file " + f.host->string()};
  // A missing drive or a path the phone refuses is a mistake of the script, not an absence.
  if (!f.no_such) return Verdict{false, expected, f.why};
  return Verdict{true, expected, ""};
}

struct AbsentProcess {
  uint32_t pid = 0;
};
// A pid the simulator no longer knows holds at once. Otherwise the display name is read only to
// enrich the failure message, and an unreadable name still fails the check.
Result<Verdict> expect_no_name(Simulator& sim, const Step&, const AbsentProcess& a, bool) {
  const std::string expected = "no process " + std::to_string(a.pid) + " (it ended, or never ran)";
  if (!sim.process(a.pid)) return Verdict{true, expected, ""};
  Result<std::u16string> n = sim.display_name(a.pid);
  return Verdict{false, expected,
                 "process " + std::to_string(a.pid) + " still runs" +
                     (n ? ", named " + in_quotes(utf16_to_utf8(*n)) : std::string(", its name unreadable"))};
}

}  // namespace

// The rows of the three absence checks, which expectation_rows appends after its own; each field
// pointer tells the parser which member of the check's record receives the argument.
std::vector<StepRow> absence_rows() {
  using K = ArgKind;
  return {
      expectation({.words = "expect no text",
                   .args = {text_arg("a text that no drawn text may contain", &AbsentText::text)},
                   .help = "no text drawn since the top GUI page's last redraw contains TEXT"},
                  expect_no_text),
      expectation({.words = "expect no file",
                   .args = {{.kind = K::PhonePath, .name = "N:\\PATH", .needs = "a phone path", .field = &AbsentFile::path}},
                   .help = "there is no file at the path on drive N, found as the applet would look for it (a "
                           "drive not in the run fails the check)"},
                  expect_no_file),
      expectation({.words = "expect no name",
                   .args = {pid_arg(&AbsentProcess::pid)},
                   .help = "no process PID runs: it has ended and so has no display name"},
                  expect_no_name),
  };
}

}  // namespace phonesim::cli
