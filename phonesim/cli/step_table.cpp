// The rows of phonesim's steps. A new step is a row here, in the section and place where --help
// and the README should list it, and its routine in step_actions.cpp (or, for an expectation,
// expectations.cpp).
#include "step_table.h"

#include "expectations.h"
#include "help_layout.h"
#include "step_actions.h"
#include "steps.h"

namespace phonesim::cli {

namespace {

Arg pid() { return {.kind = ArgKind::Number, .name = "PID", .needs = "a process id", .field = &Step::pid}; }

Arg png(std::string needs, std::string Step::*field = &Step::path) {
  return {.kind = ArgKind::Word, .name = "FILE.png", .needs = std::move(needs), .field = field};
}

Arg text(std::string needs) {
  return {.kind = ArgKind::Text, .name = "TEXT", .needs = std::move(needs), .field = &Step::expected};
}

FileFault::Op op_named(const std::string& word) {
  for (FileFault::Op op : {FileFault::Op::Open, FileFault::Op::Read, FileFault::Op::Write, FileFault::Op::Stat})
    if (word == file_op_name(op)) return op;
  return FileFault::Op::Open;
}

// fail OP DRIVE N, short OP DRIVE N BYTES: the arguments both share.
std::vector<Arg> file_fault_args(std::vector<std::string> ops, const char* name) {
  return {
      {.kind = ArgKind::Choice, .name = name, .needs = "", .field = [](Step& s, const ArgValue& v) {
         s.file_fault.op = op_named(v.text);
       }, .choices = std::move(ops)},
      {.kind = ArgKind::Number, .name = "DRIVE", .needs = "a drive digit",
       .field = [](Step& s, const ArgValue& v) { s.file_fault.drive = unsigned(v.number); }, .max = 9},
      {.kind = ArgKind::Number, .name = "N", .needs = "which operation from now (1 is the next)",
       .field = [](Step& s, const ArgValue& v) { s.file_fault.nth = uint32_t(v.number); }, .min = 1,
       .noun = "operation", .below_min = "operations are counted from 1 (the next one)"},
  };
}

std::vector<Arg> short_args() {
  std::vector<Arg> args = file_fault_args({"read", "write"}, "read|write");
  args.push_back({.kind = ArgKind::Number, .name = "BYTES", .needs = "a byte count",
                  .field = [](Step& s, const ArgValue& v) { s.file_fault.short_bytes = uint32_t(v.number); }});
  return args;
}

std::vector<StepRow> make_rows() {
  using K = ArgKind;
  std::vector<StepRow> rows = {
      {.words = "advance",
       .args = {{.kind = K::Duration, .name = "DURATION", .needs = "a duration such as 60s, 5m or 100 (ticks)",
                 .field = &Step::ticks}},
       .help = "let time pass: 60s, 5m, 2h, or a tick count (216 ticks a second); timers that fall due run on the way",
       .act = advance_step},
      {.words = "ticks",
       .args = {{.kind = K::Number, .name = "N", .needs = "a tick count", .field = &Step::ticks}},
       .help = "the same, in ticks",
       .act = advance_step},
      {.words = "msg",
       .args = {pid(),
                {.kind = K::Bits, .name = "CODE", .needs = "a message code", .field = &Step::code, .max = 16},
                {.kind = K::Bits, .name = "PARAM", .needs = "a parameter", .field = &Step::param, .max = 32},
                {.kind = K::Bits, .name = "DATA", .needs = "a data word", .field = &Step::data, .max = 32,
                 .presence = Presence::Optional}},
       .help = "send a message to a process: CODE is a signed 16-bit code, PARAM and DATA 32-bit words "
               "(DATA 0 when left out)",
       .act = message_step},
      {.words = "tasklist",
       .help = "send message 1009 with parameter 1 to every process, then list the processes by their display names",
       .act = tasklist_step},
      {.words = "end",
       .args = {pid()},
       .help = "end a process from outside: its close handler runs (and the applet unloads itself)",
       .act = end_step},
      {.words = "date",
       .args = {{.kind = K::DateTime, .name = "YYYY-MM-DD HH:MM[:SS]", .needs = "a date YYYY-MM-DD and a time HH:MM",
                 .field = &Step::date}},
       .help = "set the phone's date and time (default 2024-03-03 07:05)",
       .act = date_step},
      {.words = "freeram",
       .args = {{.kind = K::BytesOrAuto, .name = "BYTES|auto", .needs = "a byte count or 'auto'", .field = &Step::bytes}},
       .help = "what fw_free_ram reports (auto: the simulated heap's free bytes)",
       .act = freeram_step},
      {.words = "load",
       .args = {{.kind = K::Word, .name = "IMAGE", .needs = "an image path", .field = &Step::path}},
       .help = "load and start another image",
       .act = load_step},
      {.words = "heap", .help = "list the live heap blocks and their owners", .act = heap_step},
      {.words = "fail",
       .args = file_fault_args({"open", "read", "write", "stat"}, "OP"),
       .help = "the N-th OP (open, read, write or stat) on drive DRIVE, counted from this step (1 is the next), "
               "fails: the service answers -1 with error 7 (i/o error)",
       .act = file_fault_step},
      {.words = "short",
       .args = short_args(),
       .help = "the N-th read or write on drive DRIVE, counted from this step, moves at most BYTES and reports what "
               "it moved",
       .act = file_fault_step},
      {.words = "trace",
       .help = "print the firmware service calls made so far: name, number, arguments, result",
       .act = trace_step},
      {.words = "lights",
       .args = {{.kind = K::Number, .name = "DISPLAY", .needs = "a display light level", .field = &Step::display,
                 .max = 255},
                {.kind = K::Number, .name = "KEYBOARD", .needs = "a keyboard light level", .field = &Step::keyboard,
                 .max = 255}},
       .help = "the user's light settings (0..255 each): bytes 3 and 155 of the LightSettings record that "
               "fw_light_settings hands out; the lights follow",
       .act = lights_step},
      {.words = "profile",
       .args = {{.kind = K::Number, .name = "N", .needs = "a profile number", .field = &Step::profile}},
       .help = "make profile N (0..7) the active one, as the user would",
       .act = profile_step},
      {.words = "postpone",
       .args = {{.kind = K::Choice, .name = "on|off", .needs = "",
                 .field = [](Step& s, const ArgValue& v) { s.on = v.text == "on"; }, .choices = {"on", "off"}}},
       .help = "what fw_postpone_check reports (on: the ring must wait)",
       .act = postpone_step},
      {.words = "timeline",
       .help = "print what the phone did so far, with its ticks: lights, vibration, profiles, the firmware's alarm "
               "clock, shortcuts, playbacks, GUI pages opening and closing, keys pressed",
       .act = timeline_step},
      {.words = "plot",
       .args = {png("a PNG file to write"),
                {.kind = K::Duration, .name = "FROM", .needs = "a start FROM", .field = &Step::from,
                 .presence = Presence::Optional},
                {.kind = K::Duration, .name = "TO",
                 .needs = "an end TO after the start FROM (durations such as 5m or 300s)", .field = &Step::to,
                 .presence = Presence::WithOptional}},
       .help = "draw the timeline as lanes over time into a PNG file: the lights' levels, vibration, profile, "
               "playbacks, GUI pages and key presses, under an axis in seconds. FROM and TO are durations (5m, "
               "300s, ticks); by default from 0 to now",
       .act = plot_step,
       .validate = [](const Step& s, const std::vector<std::string>& written) -> std::optional<std::string> {
         if (s.from && s.to && *s.to <= *s.from)
           return "the end " + written[2] + " must come after the start " + written[1];
         return std::nullopt;
       }},
      {.words = "status",
       .help = "heap, processes, lights and their settings, vibration, profile, postponement, the playbacks still "
               "running, the GUI pages top first (id, owner, state byte, focus), drives, open files and the file "
               "faults still armed",
       .act = status_step},
      {.words = "key",
       .args = {{.kind = K::Key, .name = "KEY", .needs = "a key: a name such as right_soft or a key code",
                 .field = &Step::key}},
       .help = "press a key: the top GUI page's OnKey gets message 403 with the key code (no release follows). KEY "
               "is a code (decimal or 0x hex) or a name: left_soft 1, right_soft 4, green 11, red 12, enter 26, up "
               "59, down 60, left 61, right 62, num0..num9 0x30..0x39, star 0x2A, hash 0x23",
       .act = key_step},
      {.words = "redraw", .help = "ask the top GUI page to redraw itself (OnRedraw)", .act = redraw_step},
      {.words = "screenshot",
       .args = {png("a PNG file to write"),
                {.kind = K::Number, .name = "ZOOM", .needs = "a zoom", .field = &Step::zoom, .min = 1, .max = 16,
                 .presence = Presence::Optional, .noun = "zoom", .is_not = "a whole number"}},
       .help = "write the screen to a PNG file, each pixel ZOOM x ZOOM times (1 to 16, default 1)",
       .act = screenshot_step},

      {.words = "expect name",
       .args = {{.kind = K::Number, .name = "PID", .needs = "a process id", .field = &Step::pid},
                text("the name expected")},
       .help = "the process's display name is TEXT, exactly",
       .section = Section::Expectation,
       .check = expect_name},
      {.words = "expect screen",
       .args = {{.kind = K::Word, .name = "FILE.png", .needs = "a golden PNG file", .field = &Step::path,
                 .from_script_folder = true}},
       .help = "the screen equals the picture pixel for pixel. Otherwise the screen is written to FILE.actual.png "
               "and a picture with the differing pixels in red to FILE.diff.png, beside the golden; the first "
               "differing pixel and how many differ are named. In a --script file, FILE is found from the "
               "script's folder",
       .section = Section::Expectation,
       .check = expect_screen},
      {.words = "expect clean",
       .help = "nothing is left: no process, loaded image, live heap block, open file, GUI page, playing playback, "
               "nor vibration left on; otherwise each kind that is left is listed",
       .section = Section::Expectation,
       .check = expect_clean},
      {.words = "expect timeline",
       .args = {text("a text that an event's text contains")},
       .help = "an event of the timeline so far has a text containing TEXT",
       .section = Section::Expectation,
       .check = expect_timeline},
      {.words = "expect file",
       .args = {{.kind = K::PhonePath, .name = "N:\\PATH", .needs = "a phone path", .field = &Step::path},
                {.kind = K::Number, .name = "BYTES", .needs = "a byte count", .field = &Step::file_size,
                 .noun = "file size", .is_not = "a byte count"}},
       .help = "the file exists on drive N (found as the applet would find it) and holds BYTES bytes",
       .section = Section::Expectation,
       .check = expect_file},
      {.words = "expect text",
       .args = {text("a text that a drawn text contains")},
       .help = "a text drawn since the top GUI page's last redraw contains TEXT",
       .section = Section::Expectation,
       .check = expect_text},

      {.words = "shot",
       .args = {png("a PNG file name")},
       .help = "the screen as the window shows it, read back from the renderer and scaled down by the zoom: pixel "
               "for pixel the phone's screen (a zoomed block of more than one colour is an error)",
       .section = Section::Window,
       .window = WindowAct::Shot},
      {.words = "window-shot",
       .args = {png("a PNG file name")},
       .help = "the whole window as shown",
       .section = Section::Window,
       .window = WindowAct::WindowShot},
      {.words = "click",
       .args = {{.kind = K::KeypadKey, .name = "KEY", .needs = "a key name or code", .field = &Step::key}},
       .help = "a mouse click on the keypad button of KEY (a name or code, as for the step key)",
       .section = Section::Window,
       .window = WindowAct::Click},
      {.words = "press",
       .args = {{.kind = K::KeyName, .name = "KEYNAME",
                 .needs = "a key name such as F2, Return or Up, or a digit, * or #", .field = &Step::key_name}},
       .help = "a computer key going down and up, by SDL's key name (F2, Return, Escape, Space, Up); a digit, * "
               "or # is typed as text",
       .section = Section::Window,
       .window = WindowAct::Press},
      {.words = "frames",
       .args = {{.kind = K::Number, .name = "N", .needs = "a frame count", .field = &Step::frames, .max = 100000,
                 .noun = "", .is_not = "a frame count"}},
       .help = "let N frames pass",
       .section = Section::Window,
       .window = WindowAct::Frames},
      {.words = "close",
       .help = "close the window, as its close button does",
       .section = Section::Window,
       .window = WindowAct::Close},
  };
  return rows;
}

}  // namespace

std::string StepRow::usage() const {
  std::string out = words;
  for (size_t k = 0; k < args.size(); ++k) {
    const Arg& a = args[k];
    const bool opens = a.presence == Presence::Optional;
    const bool closes = a.presence != Presence::Required &&
                        (k + 1 == args.size() || args[k + 1].presence != Presence::WithOptional);
    out += " " + std::string(opens ? "[" : "") + a.name + (closes ? "]" : "");
  }
  return out;
}

const std::vector<StepRow>& step_rows() {
  static const std::vector<StepRow> rows = make_rows();
  return rows;
}

const StepRow* find_row(std::string_view words) {
  for (const StepRow& r : step_rows())
    if (r.words == words) return &r;
  return nullptr;
}

std::string help_list(Section section, size_t indent) {
  std::string out;
  for (const StepRow& r : step_rows())
    if (r.section == section) out += help_entry(r.usage(), r.help, indent);
  return out;
}

std::string readme_table(Section section) {
  std::string out = section == Section::Expectation ? "| step | holds when |\n"
                    : section == Section::Window    ? "| window command | does |\n"
                                                    : "| step | does |\n";
  out += "|---|---|\n";
  for (const StepRow& r : step_rows())
    if (r.section == section) out += table_line(r.usage(), r.help);
  return out;
}

}  // namespace phonesim::cli
