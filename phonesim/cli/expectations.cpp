// The steps that check the phone: each row with its arguments' record and its check.
#include "expectations.h"

#include <filesystem>
#include <optional>

#include "drawing.h"
#include "files.h"
#include "goldens.h"
#include "hex_text.h"
#include "option_table.h"
#include "picture_diff.h"
#include "png_file.h"
#include "timeline.h"
#include "guest_text.h"
#include "utf8.h"
#include "wide_text.h"
#include "windows1251.h"
#include "write_file.h"

namespace phonesim::cli {

namespace {

// Names and drawn texts come from the applet: shown cut and escaped.
std::string quoted(const std::string& t) { return "\"" + shown_text(t) + "\""; }

Verdict holds(std::string expected) { return {true, std::move(expected), ""}; }
// A holding verdict carries no found text; a failing one always has both what was claimed and what
// was there.
Verdict fails(std::string expected, std::string found) { return {false, std::move(expected), std::move(found)}; }

// Joins the descriptions of every process resource with commas, or gives "none", for expect name's
// failure message.
std::string list_processes(const Simulator& sim) {
  std::string out;
  for (const Resource& p : of_kind(sim.resources(), resource::process)) out += (out.empty() ? "" : ", ") + p.description;
  return out.empty() ? "none" : out;
}

// The command line is UTF-8; the phone's paths are Windows-1251.
std::optional<std::string> utf8_to_cp1251(const std::string& s) {
  std::string out;
  char32_t c;
  // utf8::next decodes one code point and advances i. Malformed UTF-8 or a character with no
  // Windows-1251 byte makes the whole path nullopt, not a partial conversion.
  for (size_t i = 0; i < s.size();) {
    if (!utf8::next(s, i, c)) return std::nullopt;
    const int byte = windows1251::from_unicode(c);
    if (byte < 0) return std::nullopt;
    out.push_back(char(byte));
  }
  return out;
}

struct ExpectedName {
  uint32_t pid = 0;
  std::string expected;
};
Result<Verdict> expect_name(Simulator& sim, const Step&, const ExpectedName& a, bool) {
  const std::string expected = "process " + std::to_string(a.pid) + " named " + quoted(a.expected);
  // An unknown pid fails with the list of processes that do exist.
  if (!sim.process(a.pid)) return fails(expected, "no process " + std::to_string(a.pid) + " (processes: " + list_processes(sim) + ")");
  Result<std::u16string> n = sim.display_name(a.pid);
  if (!n) return fails(expected, "a name that cannot be read: " + n.error());
  const std::string name = utf16_to_utf8(*n);
  // The name is compared in its UTF-8 form and exactly, so a trailing space or a different case
  // fails.
  return name == a.expected ? holds(expected) : fails(expected, "the name " + quoted(name));
}

struct ExpectedText {
  std::string expected;
};
Result<Verdict> expect_timeline(Simulator& sim, const Step&, const ExpectedText& a, bool) {
  const std::string expected = "an event whose text contains " + quoted(a.expected);
  const Timeline& t = timeline_of(sim);
  // The first event in the timeline's order whose text contains the argument holds, and is shown
  // with the verdict.
  for (const TimelineEvent& e : t.events())
    if (e.text.find(a.expected) != std::string::npos) return holds(expected + ": " + format_timeline_event(e));
  if (t.events().empty()) return fails(expected, "no events");
  // The latest events are the likeliest neighbours of the one the author had in mind.
  constexpr size_t kShown = 8;
  const size_t n = t.events().size();
  std::string found = std::to_string(n) + " event" + (n == 1 ? "" : "s") + ", none containing it" +
                      (n > kShown ? "; the last " + std::to_string(kShown) + ":" : ":");
  // With 20 events, i starts at 12 and events 12 to 19 are listed; with 5 events, all of them from
  // 0.
  for (size_t i = n > kShown ? n - kShown : 0; i < n; ++i) found += "\n  " + format_timeline_event(t.events()[i]);
  return fails(expected, found);
}

Result<Verdict> expect_text(Simulator& sim, const Step&, const ExpectedText& a, bool) {
  const std::string expected = "a drawn text containing " + quoted(a.expected);
  const ScreenArea* screen = sim.area<ScreenArea>();
  std::string drawn;
  if (screen)
    for (const DrawnText& t : screen->texts()) {
      if (t.text.find(a.expected) != std::string::npos) return holds(expected + ": " + quoted(t.text));
      // Every text passed on the way is collected, so a failure lists all of the drawn texts in
      // their order.
      drawn += (drawn.empty() ? "" : ", ") + quoted(t.text);
    }
  // The last gui_page resource names the page whose redraw the texts date from; with no page the
  // message says so.
  const std::vector<Resource> pages = of_kind(sim.resources(), resource::gui_page);
  const std::string where = !pages.empty() ? "since GUI page " + std::to_string(pages.back().id) + " was last drawn"
                                           : "(no GUI page is open)";
  return fails(expected, drawn.empty() ? "no text drawn " + where : "the texts drawn " + where + ": " + drawn);
}

// The row's field lambda sets exactly one of size and golden, which decides below which comparison
// runs.
struct ExpectedFile {
  std::string path;  // the phone's
  std::optional<uint64_t> size;
  std::string golden;  // a host file with the bytes expected, when no size is given
};
// Finds the file as the applet would, then compares either its size or its bytes with the golden;
// with g.update it rewrites the golden instead, unless the bytes already match.
Result<Verdict> expect_file(Simulator& sim, const Step&, const ExpectedFile& a, const GoldenOptions& g) {
  const std::string expected = a.size ? "the file " + a.path + " of " + std::to_string(*a.size) + " bytes"
                                      : "the file " + a.path + " equal to " + a.golden;
  const PhoneFile f = find_phone_file(sim, a.path);
  if (!f.host) return fails(expected, f.why);
  if (a.size) {
    std::error_code ec;
    // A size that cannot be read fails the check; it does not turn into an error of the run.
    const uintmax_t size = std::filesystem::file_size(*f.host, ec);
    if (ec) return fails(expected, "a file whose size cannot be read: " + ec.message());
    return size == *a.size ? holds(expected) : fails(expected, "the file of " + std::to_string(size) + " bytes");
  }
  Result<std::string> actual = read_compared_file(f.host->string());
  if (!actual) return fails(expected, actual.error());
  // Under --update-goldens the check holds whether or not the golden existed; only a failed write
  // becomes an Error, since the check could not be carried out.
  if (g.update) {
    Result<std::string> old = read_compared_file(a.golden);
    if (old && *old == *actual) return holds(a.golden + " already matches the file (--update-goldens)");
    if (Status st = write_host_file(a.golden, *actual); !st) return Error{"--update-goldens: " + st.error()};
    return holds(a.golden + " written from the file " + a.path + " (--update-goldens)");
  }
  // actual_path puts FILE.actual where g says actuals go; a match removes any copy left there by
  // an earlier failure.
  const std::string kept_path = actual_path(a.golden, ".actual", g);
  Result<std::string> golden = read_compared_file(a.golden);
  if (golden && *golden == *actual) {
    std::error_code ignored;
    std::filesystem::remove(kept_path, ignored);
    return holds(expected);
  }
  // A missing or unreadable golden still fails, and the actual bytes are kept below so that they
  // can become the golden.
  Verdict v = fails(expected, golden ? describe_byte_difference(*golden, *actual)
                                     : "no golden to compare with: " + golden.error() + " (--update-goldens writes it)");
  // If keeping the bytes fails, a line is added to the message and the verdict stays a plain
  // failure; kept lists only files that were written.
  if (Status st = keep_actual(kept_path, *actual); st) {
    v.found += "\nthe file's bytes are in " + kept_path;
    v.kept.push_back(kept_path);
  } else {
    v.found += "\nthe file's bytes could not be kept: " + st.error();
  }
  return v;
}

struct GoldenFile {
  std::string path;
};
Result<Verdict> expect_screen(Simulator& sim, const Step&, const GoldenFile& a, const GoldenOptions& g) {
  const std::string expected = "the screen equal to " + a.path;
  const ScreenArea* screen = sim.area<ScreenArea>();
  // With no screen area the comparison cannot be made at all, so this is an Error, not a failing
  // verdict.
  if (!screen) return Error{"no screen"};
  const RgbaImage& actual = screen->framebuffer().image();
  // No screen is larger than this, so no golden need be: a larger one is refused from its
  // header, before decoding it (and a difference picture the size of both) could take gigabytes.
  constexpr PngBounds kGoldenBounds{kMaxScreenSide, kMaxScreenSide, uint64_t(kMaxScreenSide) * kMaxScreenSide, "a screen"};
  // Read once, before branching, so that updating and comparing share one decode and one set of
  // bounds.
  Result<RgbaImage> golden = read_png(a.path, kGoldenBounds);
  if (g.update) {
    if (golden && *golden == actual) return holds(a.path + " already matches the screen (--update-goldens)");
    if (Status st = update_golden_png(a.path, actual); !st) return Error{"--update-goldens: " + st.error()};
    return holds(a.path + " written from the screen (--update-goldens)");
  }
  // Both side files sit where g says actuals go; a match removes them.
  const std::string kept_path = actual_path(a.path, ".actual", g), diff_path = actual_path(a.path, ".diff", g);
  if (golden && *golden == actual) {
    // What an earlier failure left beside the golden no longer tells anything.
    std::error_code ignored;
    std::filesystem::remove(kept_path, ignored);
    std::filesystem::remove(diff_path, ignored);
    return holds(expected);
  }
  std::vector<std::string> written;
  std::string kept;
  // The screen is kept before any comparison, so it is there even when the golden is missing or
  // unreadable.
  if (Status st = keep_actual_png(kept_path, actual); st) {
    kept = "; the screen is in " + kept_path;
    written.push_back(kept_path);
  } else {
    kept = "; the screen could not be kept: " + st.error();
  }
  if (!golden) {
    Verdict v = fails(expected, "no golden to compare with: " + golden.error() + kept + " (--update-goldens writes the golden)");
    v.kept = written;
    return v;
  }

  // compare_pictures gives the count of differing pixels, the first one, and a marked picture that
  // is written as the .diff file.
  const PictureDiff d = compare_pictures(*golden, actual);
  std::string found;
  // Differing sizes lead the message, for example "the golden is 240x320, the screen 176x220; ",
  // before the pixel count.
  if (golden->width != actual.width || golden->height != actual.height)
    found = "the golden is " + std::to_string(golden->width) + "x" + std::to_string(golden->height) + ", the screen " +
            std::to_string(actual.width) + "x" + std::to_string(actual.height) + "; ";
  found += std::to_string(d.differing) + (d.differing == 1 ? " pixel differs" : " pixels differ") + ", the first at (" +
           std::to_string(d.first_x) + ", " + std::to_string(d.first_y) + "): golden " +
           describe_pixel(*golden, d.first_x, d.first_y) + ", screen " + describe_pixel(actual, d.first_x, d.first_y) + kept;
  // Only files actually written go into v.kept; a diff picture that cannot be written is mentioned
  // in found instead.
  if (Status st = keep_actual_png(diff_path, d.marked); st) {
    found += ", the differing pixels in red in " + diff_path;
    written.push_back(diff_path);
  } else {
    found += "; the difference picture could not be written: " + st.error();
  }
  Verdict v = fails(expected, found);
  v.kept = written;
  return v;
}

Result<Verdict> expect_clean(Simulator& sim, const Step&, const NoArgs&, bool) {
  // leftovers returns an empty string only when every kind of resource is gone; otherwise its
  // lines become the found text.
  const std::string left = leftovers(sim);
  return left.empty() ? holds("nothing left: no process, image, heap block, open file, GUI page, playback or vibration")
                      : fails("nothing left", left);
}

}  // namespace

// Works in order: converts the path to Windows-1251, needs a FileSystem area, asks the drives to
// resolve the path, then requires a regular file that is not a drive root. Each failure leaves
// host empty and sets why.
PhoneFile find_phone_file(Simulator& sim, const std::string& path) {
  PhoneFile f;
  const FileSystem* fs = sim.area<FileSystem>();
  const std::optional<std::string> phone_path = utf8_to_cp1251(path);
  if (!phone_path) {
    f.why = "a path that the phone cannot write (not Windows-1251 text)";
    return f;
  }
  if (!fs) {
    f.why = "no file system";
    return f;
  }
  const Drives::Outcome o = fs->drives().resolve(*phone_path, false);
  if (!o.path) {
    // The drive letter in the message is the first character of the path as the script gave it.
    const std::string drive(1, path[0]);
    // no_such is set only for a path that leads nowhere on an existing drive; a missing drive or a
    // refused path leaves it false, so expect no file fails on those.
    f.no_such = o.problem != PathProblem::NoDrive && o.problem != PathProblem::Refused;
    f.why = o.problem == PathProblem::NoDrive   ? "no drive " + drive + " in this run (--drive " + drive + "=DIR)"
            : o.problem == PathProblem::Refused ? "a path the phone refuses: " + o.why
                                                : "no such file (" + o.why + ")";
    return f;
  }
  std::error_code ec;
  // A drive root or a folder is not a plain file, and only nothing at all at a path that is not a
  // root counts as no_such: a folder at 4:\\logs gives false, a 4:\\gone.txt with nothing there
  // gives true.
  if (o.path->is_root || !std::filesystem::is_regular_file(o.path->host, ec)) {
    f.no_such = !o.path->is_root && !std::filesystem::exists(o.path->host, ec);
    f.why = "no plain file there (" + o.path->host.string() + ")";
    return f;
  }
  f.host = o.path->host;
  return f;
}

std::string leftovers(Simulator& sim) { return describe_leftovers(sim.resources()); }

std::vector<StepRow> expectation_rows() {
  using K = ArgKind;
  std::vector<StepRow> rows = {
      expectation({.words = "expect name",
                   .args = {{.kind = K::Number, .name = "PID", .needs = "a process id", .field = &ExpectedName::pid},
                            text_arg("the name expected", &ExpectedName::expected)},
                   .help = "the process's display name is TEXT, exactly"},
                  expect_name),
      expectation({.words = "expect screen",
                   .args = {{.kind = K::Word, .name = "FILE.png", .needs = "a golden PNG file", .field = &GoldenFile::path,
                             .from_script_folder = true}},
                   .help = "the screen equals the picture pixel for pixel. Otherwise the screen is written to "
                           "FILE.actual.png and a picture with the differing pixels in red to FILE.diff.png, where "
                           "actuals go (--actual-dir, or beside the golden); the first differing pixel and how many "
                           "differ are named. In a --script file, FILE is found from the script's folder"},
                  expect_screen),
      expectation({.words = "expect clean",
                   .help = "nothing is left: no process, loaded image, live heap block, open file, GUI page, playing "
                           "playback, nor vibration left on; otherwise each kind that is left is listed"},
                  expect_clean),
      expectation({.words = "expect timeline",
                   .args = {text_arg("a text that an event's text contains", &ExpectedText::expected)},
                   .help = "an event of the timeline so far has a text containing TEXT"},
                  expect_timeline),
      expectation({.words = "expect file",
                   .args = {{.kind = K::PhonePath, .name = "N:\\PATH", .needs = "a phone path", .field = &ExpectedFile::path},
                            {.kind = K::SizeOrFile, .name = "BYTES|FILE", .needs = "a byte count or a golden file",
                             .field = [](ExpectedFile& f, const ArgValue& v) {
                               // An empty text means the argument was read as a byte count;
                               // otherwise it names a golden file and size stays unset.
                               if (v.text.empty()) f.size = v.number;
                               else f.golden = v.text;
                             },
                             .noun = "file size", .is_not = "a byte count", .from_script_folder = true}},
                   .help = "the file exists on drive N (found as the applet would find it) and holds BYTES bytes, or "
                           "the same bytes as the host file FILE (a word starting with a digit is a byte count: write ./1.bin). "
                           "Otherwise the sizes, the first differing offset and 16 bytes on each side of it are "
                           "named, and the file's bytes are kept in FILE.actual where actuals go (--actual-dir, or "
                           "beside FILE); --update-goldens writes FILE. In a --script file, FILE is found from the "
                           "script's folder"},
                  expect_file),
      expectation({.words = "expect text",
                   .args = {text_arg("a text that a drawn text contains", &ExpectedText::expected)},
                   .help = "a text drawn since the top GUI page's last redraw contains TEXT"},
                  expect_text),
  };
  // The checks that something is not there follow the checks that it is.
  for (StepRow& r : absence_rows()) rows.push_back(std::move(r));
  // The presence rows come in the order listed, followed by the absence rows.
  return rows;
}

Result<Verdict> check_expectation(Simulator& sim, const Step& s, const GoldenOptions& goldens) {
  // A step with no row, or whose row has no check, is not an expectation; every other step runs
  // its row's check with the golden options.
  if (!s.row || !s.row->check) return Error{"'" + s.text + "' is no expectation"};
  return s.row->check(sim, s, goldens);
}

}  // namespace phonesim::cli
