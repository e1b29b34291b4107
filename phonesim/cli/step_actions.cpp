// The steps that do something to the phone or show it: each row with its arguments' record and
// its routine. The run calls the routine and then reports what changed (processes started and
// ended, images unloaded, pages, warnings).
#include "step_actions.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <sstream>

#include "drawing.h"
#include "files.h"
#include "gui_keys.h"
#include "gui_pages.h"
#include "guest_text.h"
#include "hex_text.h"
#include "phone_state.h"
#include "png_file.h"
#include "timeline.h"
#include "timeline_plot.h"

namespace phonesim::cli {

// Builds a count with its noun, adding "es" after a word ending in 's' and "s" otherwise, and
// nothing for a count of one: plural(2, "process") gives "2 processes", plural(1, "block") gives
// "1 block", plural(0, "event") gives "0 events".
std::string plural(size_t n, const std::string& word) {
  const bool sibilant = !word.empty() && word.back() == 's';
  return std::to_string(n) + " " + word + (n == 1 ? "" : sibilant ? "es" : "s");
}

namespace {

// The arguments' record for both `advance` and `ticks`: the Duration argument and the plain Number
// argument both fill this one field, so both rows can share advance_step.
struct Ticks {
  uint64_t ticks = 0;
};
// Moves the simulated clock forward by the parsed tick count and then prints the tick and date the
// clock reports afterwards. On a failed advance, run.failed turns the error into the step's exit
// code, and nothing is printed about the clock.
int advance_step(StepRun& run, const Step& s, const Ticks& a) {
  Simulator& sim = run.sim();
  if (Status st = sim.advance(a.ticks); !st) return run.failed(s, st.error());
  run.out() << "  clock at tick " << sim.clock().ticks() << ", " << format_date_time(sim.clock().now()) << "\n";
  return 0;
}

// Filled by the `msg` row. `code` is signed 16-bit to match the row's 16-bit CODE argument, and
// `data` keeps its default of 0 when the optional DATA word is left out.
struct Message {
  uint32_t pid = 0;
  int16_t code = 0;
  uint32_t param = 0, data = 0;
};
int message_step(StepRun& run, const Step& s, const Message& a) {
  Result<uint32_t> r = run.sim().send_message(a.pid, a.code, a.param, a.data);
  if (!r) return run.failed(s, r.error());
  // The answer is printed as a signed 32-bit value, so an answer word of 0xFFFFFFFF shows as -1.
  run.out() << "  process " << a.pid << " answered " << int32_t(*r) << "\n";
  return 0;
}

int tasklist_step(StepRun& run, const Step& s, const NoArgs&) {
  Simulator& sim = run.sim();
  std::ostream& out = run.out();
  // The process count is taken before the task list is gathered, so the heading says how many
  // processes there were when the message went out.
  const size_t n = sim.processes().size();
  Result<std::vector<TaskEntry>> list = sim.task_list();
  if (!list) return run.failed(s, list.error());
  out << "  task list (message 1009/1 sent to " << plural(n, "process") << "):\n";
  if (list->empty()) out << "    (no processes)\n";
  for (const TaskEntry& t : *list) {
    char id[16];
    // Right-aligns the id in four columns followed by two spaces; 16 bytes hold the ten digits of
    // the largest id, the spaces and the terminator.
    std::snprintf(id, sizeof id, "%4u  ", t.id);
    const std::string name = shown_text(t.name_utf8);
    out << "  " << id << name;
    // When shown_text leaves the name as it is, the column width is measured on t.name rather than
    // on its UTF-8 form; otherwise on the shown text. Names are padded to column 28, and a name 28
    // wide or wider gets two spaces: width 10 gets 18 spaces. A negative image index is printed as
    // "firmware".
    const size_t width = name == t.name_utf8 ? t.name.size() : name.size();
    out << std::string(width < 28 ? 28 - width : 2, ' ') << (t.image >= 0 ? sim.images()[t.image].name : "firmware")
        << "\n";
  }
  return 0;
}

struct Pid {
  uint32_t pid = 0;
};
int end_step(StepRun& run, const Step& s, const Pid& a) {
  // On success this prints nothing of its own.
  if (Status st = run.sim().end_process(a.pid); !st) return run.failed(s, st.error());
  return 0;
}

int trace_step(StepRun& run, const Step&, const NoArgs&) {
  const Trace& trace = run.sim().trace();
  const auto records = trace.records();
  // Records no longer kept are the difference between the total count and the records still held:
  // 5000 calls with 4096 records kept reports "the first 904 no longer kept".
  const uint64_t dropped = trace.total() - records.size();
  run.out() << "  " << plural(trace.total(), "service call") << " so far";
  if (dropped) run.out() << " (the first " << dropped << " no longer kept)";
  // A colon is printed only when records follow it.
  run.out() << (records.empty() ? "\n" : ":\n");
  for (const TraceRecord& r : records) run.out() << "    " << format_trace_record(r) << "\n";
  return 0;
}

struct Date {
  DateTime date;
};
int date_step(StepRun& run, const Step& s, const Date& a) {
  Simulator& sim = run.sim();
  if (Status st = sim.clock().set(a.date); !st) return run.failed(s, st.error());
  // Prints the date the clock holds after set(), not the parsed argument.
  run.out() << "  date and time set to " << format_date_time(sim.clock().now()) << "\n";
  return 0;
}

struct FreeRam {
  std::optional<uint32_t> bytes;  // none: back to the heap's own count
};
int freeram_step(StepRun& run, const Step&, const FreeRam& a) {
  // An empty `bytes` hands the count back to the heap; the line below reads free_ram() back, so it
  // shows the value now in force either way.
  run.sim().set_free_ram(a.bytes);
  run.out() << "  fw_free_ram now reports " << run.sim().free_ram() << " bytes"
            << (a.bytes ? "" : " (the heap's free bytes)") << "\n";
  return 0;
}

int file_fault_step(StepRun& run, const Step& s, const FileFault& f) {
  FileSystem* fs = run.sim().area<FileSystem>();
  // The file system area may be absent, and that case becomes the step's failure instead of a null
  // dereference.
  if (Status st = fs ? fs->inject(f) : Status(Error{"no file system"}); !st) return run.failed(s, st.error());
  // With short_bytes present the armed fault is a short transfer of at most that many bytes;
  // without it the operation fails outright.
  run.out() << "  armed: " << file_op_name(f.op) << " number " << f.nth << " on drive " << f.drive << " from now "
            << (f.short_bytes ? "moves at most " + std::to_string(*f.short_bytes) + " bytes" : std::string("fails"))
            << "\n";
  return 0;
}

// `image` is the image under test, wherever the run was started from and whichever build folder
// it came from; another file of that name is ./image.
int load_step(StepRun& run, const Step&, const ImagePath& a) {
  // Only an argument that equals kImageUnderTest is swapped for the run's own image; any other
  // path, even one naming a file called image in another folder, is loaded as written.
  return run.load(a.path == kImageUnderTest ? run.image_under_test() : a.path);
}

// The step is passed on so that the run can report a failed restart against it.
int restart_step(StepRun& run, const Step& s, const NoArgs&) { return run.restart(s); }

struct Repeat {
  uint32_t times = 0;
  // The parsed inner step, held through a shared pointer by the `repeat` row's Step argument.
  std::shared_ptr<const Step> step;
};
// Runs the inner step `times` times through run_inner, tagging each pass with a suffix such as "
// (3 of 64)". The first pass that returns a nonzero code stops the loop, and that code becomes the
// repeat's result, so the later passes never run. A missing inner step fails the step.
int repeat_step(StepRun& run, const Step& s, const Repeat& a) {
  if (!a.step) return run.failed(s, "nothing to repeat");
  for (uint32_t k = 1; k <= a.times; ++k)
    if (int rc = run.run_inner(*a.step, " (" + std::to_string(k) + " of " + std::to_string(a.times) + ")"); rc != 0)
      return rc;
  return 0;
}

int heap_step(StepRun& run, const Step&, const NoArgs&) {
  const Heap& heap = run.sim().heap();
  // A heap an applet filled with millions of blocks is listed in part.
  constexpr size_t kListed = 1000;
  // live() returns at most kListed blocks, while live_count() counts them all: 1500 live blocks
  // print 1000 lines and then "and 500 more".
  const auto live = heap.live(kListed);
  run.out() << "  heap: " << plural(heap.live_count(), "block") << " live, " << heap.live_bytes() << " bytes; "
            << heap.free_bytes() << " bytes free\n";
  for (const HeapBlock& b : live) run.out() << "    " << describe_block(b) << "\n";
  if (heap.live_count() > live.size()) run.out() << "    and " << heap.live_count() - live.size() << " more\n";
  return 0;
}

struct Lights {
  uint8_t display = 0, keyboard = 0;
};
int lights_step(StepRun& run, const Step&, const Lights& a) {
  // The level bytes are handed to the phone state as they are; the lights' own levels follow from
  // that state, as the printed line says.
  run.sim().area<PhoneState>()->set_light_settings(a.display, a.keyboard);
  run.out() << "  light settings: display " << int(a.display) << ", keyboard " << int(a.keyboard)
            << "; the lights follow\n";
  return 0;
}

struct Profile {
  uint32_t profile = 0;
};
int profile_step(StepRun& run, const Step& s, const Profile& a) {
  PhoneState& phone = *run.sim().area<PhoneState>();
  // The row sets no upper bound on N, so any refusal of a profile number comes from
  // set_profile_from_outside, and its error becomes the step's failure.
  if (Status st = phone.set_profile_from_outside(a.profile); !st) return run.failed(s, st.error());
  run.out() << "  profile " << a.profile << " (" << PhoneState::profile_name(a.profile) << ") is active\n";
  return 0;
}

struct OnOff {
  bool on = false;
};
int postpone_step(StepRun& run, const Step&, const OnOff& a) {
  // Sets the value that fw_postpone_check reports from here on: 1 while on, 0 while off.
  run.sim().area<PhoneState>()->set_postponed(a.on);
  run.out() << "  fw_postpone_check now reports " << (a.on ? "1: a ring must wait" : "0: a ring may start") << "\n";
  return 0;
}

int timeline_step(StepRun& run, const Step&, const NoArgs&) {
  // Laid out like trace_step: the event count, the count of dropped events when there are any, and
  // a colon only when events follow.
  const Timeline& t = timeline_of(run.sim());
  std::ostream& out = run.out();
  out << "  timeline: " << plural(t.events().size(), "event");
  if (t.dropped()) out << " (the first " << t.dropped() << " no longer kept)";
  out << (t.events().empty() ? "\n" : ":\n");
  for (const TimelineEvent& e : t.events()) out << "    " << format_timeline_event(e) << "\n";
  return 0;
}

int status_step(StepRun& run, const Step&, const NoArgs&) {
  std::istringstream lines(run.sim().status_report());
  // The report is split into lines so that each one is indented, and escape_controls keeps control
  // characters in it from acting on the terminal.
  for (std::string line; std::getline(lines, line);) run.out() << "  " << escape_controls(line) << "\n";
  return 0;
}

struct PhoneKey {
  uint32_t key = 0;
};
int key_step(StepRun& run, const Step& s, const PhoneKey& a) {
  GuiArea& gui = *run.sim().area<GuiArea>();
  // The top page's id is read before the press, because the press may close that page, after which
  // pages().back() would no longer be it. With no page open the id is 0, and the outcome is then
  // NoPage, whose message does not use the id.
  const uint32_t top = gui.pages().empty() ? 0 : gui.pages().back().id;
  Result<KeyOutcome> r = gui.press_key(a.key);
  if (!r) return run.failed(s, r.error());
  run.out() << "  " << describe_key(a.key)
            << (*r == KeyOutcome::NoPage ? ": no GUI page is open, the press is lost"
                : " to GUI page " + std::to_string(top) + (*r == KeyOutcome::Closed ? ": it closed" : ": it stays open"))
            << "\n";
  return 0;
}

int redraw_step(StepRun& run, const Step& s, const NoArgs&) {
  GuiArea& gui = *run.sim().area<GuiArea>();
  const uint32_t top = gui.pages().empty() ? 0 : gui.pages().back().id;
  // A false result means that no page was open to redraw; an error fails the step.
  Result<bool> r = gui.redraw();
  if (!r) return run.failed(s, r.error());
  run.out() << (*r ? "  GUI page " + std::to_string(top) + " redrawn\n" : std::string("  no GUI page is open\n"));
  return 0;
}

struct Screenshot {
  std::string path;
  uint32_t zoom = 1;
};
int screenshot_step(StepRun& run, const Step& s, const Screenshot& a) {
  // The zoom has already been checked against the largest picture before the run, by
  // screenshot_fits.
  if (Status st = run.sim().area<ScreenArea>()->save_png(a.path, a.zoom); !st) return run.failed(s, st.error());
  run.out() << "  screen written to " << a.path << (a.zoom > 1 ? " (zoom " + std::to_string(a.zoom) + ")" : "") << "\n";
  return 0;
}

struct Plot {
  std::string path;
  std::optional<uint64_t> from, to;  // the range in ticks; none: from 0 to the present
};
// Draws the timeline between two ticks into a PNG file. `now` is the present tick. The start
// defaults to 0, and the end defaults to the later of now and one second's worth of ticks: at tick
// 5000 with no range, the plot runs from 0 to 5000.
int plot_step(StepRun& run, const Step& s, const Plot& a) {
  Simulator& sim = run.sim();
  PlotRange range;
  range.now = sim.clock().ticks();
  range.from = a.from.value_or(0);
  // Without a range: the whole run, and at least a second so that a plot at tick 0 has a width.
  range.to = a.to.value_or(std::max<uint64_t>(range.now, Clock::kTicksPerSecond));
  Result<RgbaImage> picture = plot_timeline(timeline_of(sim), range, sim.area<ScreenArea>()->fonts());
  // Both the drawing and the file writing can fail, and either one ends the step with its error
  // before anything is printed.
  if (!picture) return run.failed(s, picture.error());
  if (Status st = write_png(a.path, *picture); !st) return run.failed(s, st.error());
  run.out() << "  timeline from tick " << range.from << " to " << range.to << " drawn into " << a.path << " ("
            << picture->width << "x" << picture->height << ")\n";
  return 0;
}

// Maps a chosen word back to its operation by comparing it with each operation's own name; a word
// that matches none of the four gives Open.
FileFault::Op op_named(const std::string& word) {
  for (FileFault::Op op : {FileFault::Op::Open, FileFault::Op::Read, FileFault::Op::Write, FileFault::Op::Stat})
    if (word == file_op_name(op)) return op;
  return FileFault::Op::Open;
}

// fail OP DRIVE N, short OP DRIVE N BYTES: the arguments both share.
std::vector<Arg> file_fault_args(std::vector<std::string> ops, const char* name) {
  return {
      {.kind = ArgKind::Choice, .name = name, .needs = "",
       .field = [](FileFault& f, const ArgValue& v) { f.op = op_named(v.text); }, .choices = std::move(ops)},
      {.kind = ArgKind::Number, .name = "DRIVE", .needs = "a drive digit", .field = &FileFault::drive, .max = 9},
      {.kind = ArgKind::Number, .name = "N", .needs = "which operation from now (1 is the next)",
       .field = &FileFault::nth, .min = 1, .noun = "operation",
       .below_min = "operations are counted from 1 (the next one)"},
  };
}

std::vector<Arg> short_args() {
  // A short transfer appends BYTES after the shared three arguments, filling the optional
  // short_bytes whose presence file_fault_step reports as "moves at most".
  std::vector<Arg> args = file_fault_args({"read", "write"}, "read|write");
  args.push_back({.kind = ArgKind::Number, .name = "BYTES", .needs = "a byte count", .field = &FileFault::short_bytes});
  return args;
}

std::optional<std::string> plot_range(const Plot& a, const std::vector<std::string>& written) {
  // Checked only when both ends are given, and only on the tick values. `written` holds the words
  // as typed, with the path at 0, FROM at 1 and TO at 2. An end equal to the start is refused as
  // well: "from 5m to 300s" names tick 300 seconds' worth twice and fails.
  if (a.from && a.to && *a.to <= *a.from) return "the end " + written[2] + " must come after the start " + written[1];
  return std::nullopt;
}

// Pictures are made whole in memory: one too large to be a screen is refused before the run,
// rather than failing for memory halfway through it.
std::optional<std::string> screenshot_fits(const Screenshot& a, const Invocation& inv) {
  // The zoom multiplies both sides of the picture, so the pixel count grows with its square: zoom
  // 16 asks for 256 times the screen's pixels.
  const uint64_t pixels = inv.screen_pixels() * a.zoom * a.zoom;
  if (pixels <= kMaxPicturePixels) return std::nullopt;
  return "asks for " + std::to_string(pixels) + " pixels; a picture has at most " + std::to_string(kMaxPicturePixels);
}

}  // namespace

// Each row names the words of a step, the arguments with the record field each one fills, and its
// help text, and `action` pairs the row with its routine. Some rows carry extra checks: plot_range
// compares the parsed range against the words as written, and screenshot_fits weighs a screenshot
// against the invocation before the run starts.
std::vector<StepRow> action_rows() {
  using K = ArgKind;
  return {
      action({.words = "advance",
              .args = {{.kind = K::Duration, .name = "DURATION", .needs = "a duration such as 60s, 5m or 100 (ticks)",
                        .field = &Ticks::ticks}},
              .help = "let time pass: 60s, 5m, 2h, or a tick count (216 ticks a second); timers that fall due run "
                      "on the way"},
             advance_step),
      action({.words = "ticks",
              .args = {{.kind = K::Number, .name = "N", .needs = "a tick count", .field = &Ticks::ticks}},
              .help = "the same, in ticks"},
             advance_step),
      action({.words = "msg",
              .args = {pid_arg(&Message::pid),
                       {.kind = K::Bits, .name = "CODE", .needs = "a message code", .field = &Message::code, .max = 16},
                       {.kind = K::Bits, .name = "PARAM", .needs = "a parameter", .field = &Message::param, .max = 32},
                       {.kind = K::Bits, .name = "DATA", .needs = "a data word", .field = &Message::data, .max = 32,
                        .presence = Presence::Optional}},
              .help = "send a message to a process: CODE is a signed 16-bit code, PARAM and DATA 32-bit words "
                      "(DATA 0 when left out)"},
             message_step),
      action({.words = "tasklist",
              .help = "send message 1009 with parameter 1 to every process, then list the processes by their "
                      "display names"},
             tasklist_step),
      action({.words = "end",
              .args = {pid_arg(&Pid::pid)},
              .help = "end a process from outside: its close handler runs (and the applet unloads itself)"},
             end_step),
      action({.words = "date",
              .args = {{.kind = K::DateTime, .name = "YYYY-MM-DD HH:MM[:SS]",
                        .needs = "a date YYYY-MM-DD and a time HH:MM", .field = &Date::date}},
              .help = "set the phone's date and time (default 2024-03-03 07:05)"},
             date_step),
      action({.words = "freeram",
              .args = {{.kind = K::BytesOrAuto, .name = "BYTES|auto", .needs = "a byte count or 'auto'",
                        .field = &FreeRam::bytes}},
              .help = "what fw_free_ram reports (auto: the simulated heap's free bytes)"},
             freeram_step),
      action({.words = "load",
              .args = {{.kind = K::Word, .name = "IMAGE", .needs = "an image path", .field = &ImagePath::path}},
              .help = "load and start another image; the word `image` is the image the run was started with (a "
                      "file named so is ./image)"},
             load_step),
      action({.words = "restart",
              .help = "end the processes of the image the run was started with, as `end` does (so that it unloads "
                      "itself), then load and start that image again on the same drives, whose files are kept: what "
                      "an applet saved can be checked to survive"},
             restart_step),
      action({.words = "repeat",
              .args = {{.kind = K::Number, .name = "N", .needs = "a count", .field = &Repeat::times, .min = 1,
                        .max = kMaxRepeats, .noun = "count"},
                       {.kind = K::Step, .name = "STEP", .needs = "a step to repeat",
                        .field = [](Repeat& r, const ArgValue& v) { r.step = v.step; }}},
              .help = "run STEP N times (1 to " + std::to_string(kMaxRepeats) +
                      "), each shown and checked as a step of its own: `repeat 64 key down`. STEP is any step but a "
                      "repeat"},
             repeat_step),
      action({.words = "heap", .help = "list the live heap blocks and their owners"}, heap_step),
      action({.words = "fail",
              .args = file_fault_args({"open", "read", "write", "stat"}, "OP"),
              .help = "the N-th OP (open, read, write or stat) on drive DRIVE, counted from this step (1 is the "
                      "next), fails: the service answers -1 with error 7 (i/o error)"},
             file_fault_step),
      action({.words = "short",
              .args = short_args(),
              .help = "the N-th read or write on drive DRIVE, counted from this step, moves at most BYTES and "
                      "reports what it moved"},
             file_fault_step),
      action({.words = "trace", .help = "print the firmware service calls made so far: name, number, arguments, result"},
             trace_step),
      action({.words = "lights",
              .args = {{.kind = K::Number, .name = "DISPLAY", .needs = "a display light level",
                        .field = &Lights::display, .max = 255},
                       {.kind = K::Number, .name = "KEYBOARD", .needs = "a keyboard light level",
                        .field = &Lights::keyboard, .max = 255}},
              .help = "the user's light settings (0..255 each): bytes 3 and 155 of the LightSettings record that "
                      "fw_light_settings hands out; the lights follow"},
             lights_step),
      action({.words = "profile",
              .args = {{.kind = K::Number, .name = "N", .needs = "a profile number", .field = &Profile::profile}},
              .help = "make profile N (0..7) the active one, as the user would"},
             profile_step),
      action({.words = "postpone",
              .args = {{.kind = K::Choice, .name = "on|off", .needs = "",
                        .field = [](OnOff& a, const ArgValue& v) { a.on = v.text == "on"; }, .choices = {"on", "off"}}},
              .help = "what fw_postpone_check reports (on: the ring must wait)"},
             postpone_step),
      action({.words = "timeline",
              .help = "print what the phone did so far, with its ticks: lights, vibration, profiles, the firmware's "
                      "alarm clock, shortcuts, playbacks, GUI pages opening and closing, keys pressed"},
             timeline_step),
      action({.words = "plot",
              .args = {png_arg("a PNG file to write", &Plot::path),
                       {.kind = K::Duration, .name = "FROM", .needs = "a start FROM", .field = &Plot::from,
                        .presence = Presence::Optional},
                       {.kind = K::Duration, .name = "TO",
                        .needs = "an end TO after the start FROM (durations such as 5m or 300s)", .field = &Plot::to,
                        .presence = Presence::WithOptional}},
              .help = "draw the timeline as lanes over time into a PNG file: the lights' levels, vibration, profile, "
                      "playbacks, GUI pages and key presses, under an axis in seconds. FROM and TO are durations "
                      "(5m, 300s, ticks); by default from 0 to now"},
             plot_step, {.validate = plot_range}),
      action({.words = "status",
              .help = "heap, processes, lights and their settings, vibration, profile, postponement, the playbacks "
                      "still running, the GUI pages top first (id, owner, state byte, focus), drives, open files and "
                      "the file faults still armed"},
             status_step),
      action({.words = "key",
              .args = {{.kind = K::Key, .name = "KEY", .needs = "a key: a name such as right_soft or a key code",
                        .field = &PhoneKey::key}},
              .help = "press a key: the top GUI page's OnKey gets message 403 with the key code (no release "
                      "follows). KEY is a code (decimal or 0x hex) or a name: left_soft 1, right_soft 4, green 11, "
                      "red 12, enter 26, up 59, down 60, left 61, right 62, num0..num9 0x30..0x39, star 0x2A, hash "
                      "0x23"},
             key_step),
      action({.words = "redraw", .help = "ask the top GUI page to redraw itself (OnRedraw)"}, redraw_step),
      action({.words = "screenshot",
              .args = {png_arg("a PNG file to write", &Screenshot::path),
                       {.kind = K::Number, .name = "ZOOM", .needs = "a zoom", .field = &Screenshot::zoom, .min = 1,
                        .max = 16, .presence = Presence::Optional, .noun = "zoom", .is_not = "a whole number"}},
              .help = "write the screen to a PNG file, each pixel ZOOM x ZOOM times (1 to 16, default 1)"},
             screenshot_step, {.invocation = screenshot_fits}),
  };
}

}  // namespace phonesim::cli
