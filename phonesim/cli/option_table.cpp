// The rows of phonesim's options. A new option is a row here, in the place where --help and the
// README should list it, and the field of `Invocation` (steps.h) it sets.
#include "option_table.h"

#include <cstdio>
#include <cstdlib>

#include "cpu_budget.h"
#include "help_layout.h"
#include "pacer.h"
#include "step_table.h"
#include "steps.h"
#include "window.h"

namespace phonesim::cli {

namespace {

// from_1_to(8) gives "1..8", the range a bounded option's help text names.
std::string from_1_to(uint64_t max) { return "1.." + std::to_string(max); }

// The keys of the window, under --window's paragraph in the help's own columns.
std::string window_keys() {
  // Two columns past kHelpColumn, so each key line starts at column 26, under the wrapped text of
  // --window's help.
  const std::string in(kHelpColumn + 2, ' ');
  // Each line comes ready-laid-out with its newline; option_help_list appends them right after
  // --window's entry, as its help_more.
  return in + "F1 / F2           left / right soft key\n" +  //
         in + "F3 / F4, Escape   green (call) / red (end)\n" +
         in + "Enter             enter (26)     arrows   up, down, left, right\n" +
         in + "0-9 * #           the digit keys, star, hash (keypad too)\n" +
         in + "Space or P        pause / resume time    F5  redraw\n" +  //
         in + "Ctrl+Q            close the window\n";
}

// The help of the step table's Window section at indent 4, appended under --window-script's entry.
std::string window_commands() { return help_list(Section::Window, 4); }

// Builds the table once for option_rows; the order of this list is the order of the usage lines,
// of --help and of the README table, so a row's place in it is its place in all three.
std::vector<OptionRow> make_rows() {
  using K = OptionKind;
  // Each bound comes from one value, used both as the row's max and in the range its help text
  // names.
  const uint64_t max_zoom = window::WindowOptions::kMaxZoom, max_speed = window::Pacer::kMaxSpeed;
  // A row's field is either a pointer to an Invocation member or a lambda given the Invocation and
  // the value. The lambdas append to a list for the rows that set repeats (--drive, --plugin,
  // --symbols), copy one part of the value (--screen takes width and height, --coverage the text),
  // or set a fixed value: --memcheck and --no-memcheck both write inv.memcheck, one true, one
  // false. A --help row has no field, and --script and --window-script have none either;
  // window_only rows go on the second usage line.
  return {
      {.name = "--script",
       .kind = K::StepScript,
       .value = "FILE",
       .help = "read steps from FILE (a regular file of at most 1 MiB), one a line; '#' starts a comment. The steps "
               "stand where the option stands among the steps of the command line"},
      {.name = "--trace",
       .field = &Invocation::trace_each_step,
       .help = "print the service calls of each step as it runs"},
      {.name = "--strict",
       .field = &Invocation::strict,
       .help = "a warning (a block left allocated, a file left open, a playback or the vibration left on when an "
               "image unloads) fails the run with exit status 3, as do blocks still allocated at the end once every "
               "image is unloaded"},
      {.name = "--memcheck",
       .field = [](Invocation& inv, const OptionValue&) { inv.memcheck = true; },
       .help = "check every guest access to the heap and every buffer a service is given: red zones around each "
               "block, released blocks held back a while; an overflow, a use after free or a double free stops the "
               "run with exit status 1, naming where the block was allocated and released. On by default with "
               "--strict (and so in add_applet_test). Runs cost up to twice the time, and block addresses differ "
               "from a run without it"},
      {.name = "--no-memcheck",
       .field = [](Invocation& inv, const OptionValue&) { inv.memcheck = false; },
       .help = "no memory checker, also with --strict"},
      {.name = "--update-goldens",
       .field = &Invocation::update_goldens,
       .help = "`expect screen` writes the screen to its FILE.png, and `expect file` the phone's file to its FILE, "
               "instead of comparing, and says so (look at each before keeping it). A file there that is not a PNG "
               "is never overwritten with a screen"},
      {.name = "--actual-dir",
       .kind = K::Text,
       .value = "DIR",
       .needs = "a folder",
       .field = &Invocation::actual_dir,
       .help = "a failed `expect screen` or `expect file` keeps what it found (FILE.actual.png and FILE.diff.png, "
               "FILE.actual) in DIR, made if need be, under the golden's file name; by default beside the golden. "
               "add_applet_test passes the test's folder in the build tree"},
      {.name = "--junit",
       .kind = K::Text,
       .value = "FILE.xml",
       .needs = "a file to write",
       .field = &Invocation::junit,
       .help = "write the run as a JUnit XML report: one testsuite, one testcase for each `expect` step (named by "
               "its file, line and text) with the expected and found text of a failure, the fault or the step that "
               "could not be carried out as an error, a warning that failed --strict as a failure, the pictures and "
               "files a failed check kept as [[ATTACHMENT|path]] lines, the exit status in system-out"},
      {.name = "--monkey",
       .kind = K::Number,
       .value = "N",
       .field = &Invocation::monkey,
       .min = 1,
       .max = 10'000'000,
       .help = "instead of steps, N random actions from --seed: keys of the keypad (the arrows, enter and the "
               "soft, green and red keys most), time passing from a tick to a minute, redraws; an applet that "
               "unloads itself is loaded again. At the first fault or warning the actions are shrunk (delta "
               "debugging) to a short list that fails the same way, written as the scenario monkey-S.phonesim (in "
               "--actual-dir, or the current folder); the run ends with the fault's status 1, or 3 for a "
               "warning. A run that finds nothing says how many actions ran"},
      {.name = "--seed",
       .kind = K::Number,
       .value = "S",
       .field = &Invocation::seed,
       .max = UINT64_MAX,
       .help = "the seed of --monkey's actions (default 1): the same seed gives the same actions"},
      {.name = "--heap",
       .kind = K::Bytes,
       .value = "BYTES",
       .field = &Invocation::heap_size,
       .max = UINT32_MAX,
       .help = "size of the simulated heap (default 2 MiB)"},
      {.name = "--drive-quota",
       .kind = K::Bytes,
       .value = "BYTES",
       .field = &Invocation::drive_quota,
       .help = "bytes the applets may add to the drives' files in the run (default 64 MiB); a write past it fails "
               "with error 12 (disk full)"},
      {.name = "--cpu",
       .kind = K::Number,
       .value = "N",
       .field = &Invocation::cpu_per_second,
       .min = 1000,
       .max = 1'000'000'000'000,
       .help = "the phone runs N instructions a second (default " + std::to_string(CpuBudget::kDefaultPerSecond) +
               "): a second of the phone's clock in which the routines its timers set off, counting " +
               std::to_string(CpuBudget::kEventCost) + " for each event handed to them and " +
               std::to_string(CpuBudget::kServiceCost) +
               " for each service call, need more stops the run with \"the applet needs more CPU than the phone "
               "has\", naming the busiest routines"},
      {.name = "--drive",
       .kind = K::Drive,
       .value = "N=DIR[:ro]",
       .field = [](Invocation& inv, const OptionValue& v) { inv.drives.push_back(v.drive); },
       .repeats = true,
       .help = "host folder DIR is the phone's drive `N:\\`, read-only with :ro; a drive not given does not "
               "exist. Paths are found case-insensitively and never lead out of DIR. Given once for each drive"},
      {.name = "--plugin",
       .kind = K::Text,
       .value = "LIB.so[,ARG...]",
       .needs = "a plugin library (LIB.so[,ARG...])",
       .field = [](Invocation& inv, const OptionValue& v) { inv.plugins.push_back(v.text); },
       .repeats = true,
       .help = "load a plugin, a host library built against phonesim/plugin.h that answers firmware services the "
               "kit does not know (those an applet declares in its SERVICES table); the ARGs go to its install. A "
               "plugin that does not load, was built for another plugin API version, lacks its entry point or "
               "registers a number twice or one of the firmware's own is refused with exit status 2"},
      {.name = "--list-services",
       .field = &Invocation::list_services,
       .help = "print every service of the firmware's table (the plugins' too) with its arguments' kinds and "
               "labels and who answers it, then end; needs no IMAGE"},
      {.name = "--gdb",
       .kind = K::Text,
       .value = "PORT",
       .needs = "a port (0: any free port)",
       .field = &Invocation::gdb,
       .help = "wait on 127.0.0.1:PORT for a GDB client before `main` runs (0: any free port, shown on stderr); "
               "`target remote :PORT` in gdb-multiarch"},
      {.name = "--symbols",
       .kind = K::Text,
       .value = "FILE.elf",
       .needs = "a full image",
       .field = [](Invocation& inv, const OptionValue& v) { inv.symbols.push_back(v.text); },
       .repeats = true,
       .help = "FILE.elf is the full image (with its symbols and -g's DWARF) of a reduced image the run loads: "
               "faults and warnings then name its functions and source lines. Matched by the loadable bytes; a file "
               "that is no image's full image is refused. Given once for each image"},
      {.name = "--coverage",
       .kind = K::Text,
       .value = "FILE.info",
       .needs = "a file to write",
       .field = [](Invocation& inv, const OptionValue& v) { inv.coverage = v.text; },
       .help = "write the line coverage of the code of every image with symbols that ran (the runtime's lines under "
               "their own files) to FILE.info in lcov's tracefile format, for genhtml and `lcov --summary`; the "
               "run's end names the totals. A file that cannot be written stops the run before it starts (status 2)"},
      {.name = "--coverage-xml",
       .kind = K::Text,
       .value = "FILE.xml",
       .needs = "a file to write",
       .field = [](Invocation& inv, const OptionValue& v) { inv.coverage_xml = v.text; },
       .help = "write the same line coverage to FILE.xml in the Cobertura format that CI services read: a package "
               "for each source folder, a class for each source file, each line with its hits, the totals of "
               "--coverage's file (both may be given). A file that cannot be written stops the run before it starts "
               "(status 2)"},
      {.name = "--profile",
       .kind = K::Text,
       .value = "FILE",
       .needs = "a file to write",
       .field = [](Invocation& inv, const OptionValue& v) { inv.profile = v.text; },
       .help = "write an exact instruction profile of the guest code to FILE in callgrind's format, for "
               "callgrind_annotate and KCachegrind: each function's instructions by source line (with symbols), "
               "the call graph with call counts and inclusive costs, each firmware service an entry of its own "
               "(called, never charged instructions). The run's end shows the ten costliest functions and the "
               "instructions per message, redraw and timer callback. A file that cannot be written stops the run "
               "before it starts (status 2)"},
      {.name = "--profile-folded",
       .kind = K::Text,
       .value = "FILE",
       .needs = "a file to write",
       .field = [](Invocation& inv, const OptionValue& v) { inv.profile_folded = v.text; },
       .help = "write the profile's folded stacks to FILE for flame-graph tools: one line per stack of functions, "
               "its own instructions after it (main;play_sound;OnRedraw 18342). The run's end shows the cost "
               "table as for --profile; a file that cannot be written stops the run before it starts (status 2)"},
      {.name = "--screen",
       .kind = K::ScreenSize,
       .value = "WxH",
       .field = [](Invocation& inv, const OptionValue& v) { inv.screen_width = v.width, inv.screen_height = v.height; },
       .help = "the screen's size in pixels (default 132x176, " + from_1_to(kMaxScreenSide) + " each way)"},
      {.name = "--window",
       .field = &Invocation::window,
       .help = "after the steps, show the phone in a window until it is closed: the screen zoomed beside a keypad, "
               "status lines under both (date and time, lights, vibration, profile, what is playing). The screen "
               "and keypad are as bright as the display and keyboard lights; a frame around the screen shows the "
               "vibration. Needs a display (DISPLAY, WAYLAND_DISPLAY) or SDL_VIDEODRIVER; SIGINT and SIGTERM close "
               "it as the close button does. Time runs as the wall clock's; a click on the keypad or a key presses "
               "the phone's key, as the step `key` does",
       .help_more = window_keys},
      {.name = "--zoom",
       .kind = K::Number,
       .value = "N",
       .field = &Invocation::zoom,
       .min = 1,
       .max = max_zoom,
       .window_only = true,
       .help = "the screen's pixels N x N in the window (" + from_1_to(max_zoom) + ", default 2)"},
      {.name = "--speed",
       .kind = K::Number,
       .value = "N",
       .field = &Invocation::speed,
       .min = 1,
       .max = max_speed,
       .window_only = true,
       .help = "time runs N times as fast as the wall clock (" + from_1_to(max_speed) + ", default 1)"},
      {.name = "--paused",
       .field = &Invocation::paused,
       .window_only = true,
       .help = "the window starts with time paused"},
      {.name = "--watch",
       .field = &Invocation::watch,
       .window_only = true,
       .help = "when the image file changes (a rebuild), end its processes, let it unload, load the new one and run "
               "the steps again, in the same window; a broken image waits for the next change"},
      {.name = "--mute",
       .field = &Invocation::mute,
       .window_only = true,
       .help = "no sound in the window (by default what fw_play_file plays is heard, looped until it is stopped; "
               "SDL_AUDIODRIVER picks the driver)"},
      {.name = "--record",
       .kind = K::Text,
       .value = "FILE.phonesim",
       .needs = "a scenario file to write",
       .field = &Invocation::record,
       .window_only = true,
       .help = "when the window closes, write what happened in it as a scenario: the steps of the command line, "
               "then every key and redraw with the time that passed before it in ticks (so that a replay is "
               "exact), ending with `expect screen` of the last screen, whose picture is written beside the file "
               "(FILE.png). Run headless with --script, it reproduces that screen pixel for pixel"},
      {.name = "--window-script",
       .kind = K::WindowScript,
       .value = "FILE",
       .window_only = true,
       .help = "commands the window carries out one a frame: any step, and the window's own commands (while they "
               "run, time moves only through their steps)",
       .help_more = window_commands},
      {.name = "--help", .alias = "-h", .kind = K::Help, .help = "print this summary of the steps and options (-h does too)"},
  };
}

// "[--zoom N]", "[--drive N=DIR[:ro]]..."
std::string bracketed(const OptionRow& r) { return "[" + r.usage() + "]" + (r.repeats ? "..." : ""); }

// `items` after `head`, in lines of at most 90 characters, the later ones indented as far as
// the first item.
std::string usage_line(const std::string& head, const std::vector<std::string>& items) {
  // The same 90 columns as help_layout's kHelpWidth, written here again.
  constexpr size_t kWidth = 90;
  std::string out = head, line;
  for (const std::string& item : items) {
    // The break counts the head's width, since every continued line is indented by as many spaces
    // as the head.
    if (!line.empty() && head.size() + line.size() + 1 + item.size() > kWidth) {
      // With head "usage: phonesim " of 16 characters, each continued line begins with 16 spaces,
      // under the first item.
      out += line + "\n" + std::string(head.size(), ' ');
      line.clear();
    }
    // An item longer than the room left still goes on a line of its own, never split.
    line += (line.empty() ? "" : " ") + item;
  }
  // The last line is always flushed; with no items, the head alone ends the line.
  return out + line + "\n";
}

}  // namespace

// --zoom with value N gives "--zoom N"; a flag such as --trace is its name alone.
std::string OptionRow::usage() const { return value.empty() ? name : name + " " + value; }

// Returns the same table on every call, built by make_rows and checked the first time.
const std::vector<OptionRow>& option_rows() {
  // A function-local static is initialized once, on the first call, even with several threads.
  static const std::vector<OptionRow> rows = [] {
    std::vector<OptionRow> all = make_rows();
    for (const OptionRow& r : all)
      if (r.field && r.field.record() != typeid(Invocation)) {
        std::fprintf(stderr, "phonesim: the option table's row %s stores its value outside the invocation\n", r.name.c_str());
        std::abort();
      }
    return all;
  }();
  return rows;
}

const OptionRow* find_option(std::string_view arg) {
  // A linear search in table order; the alias is compared only when the row has one.
  for (const OptionRow& r : option_rows())
    if (r.name == arg || (!r.alias.empty() && r.alias == arg)) return &r;
  // Null when no row has this name or alias.
  return nullptr;
}

std::string usage_lines() {
  // --window is the run's other form: it opens the second line, which the window's own options follow.
  std::vector<std::string> plain{"IMAGE", "[STEP...]"}, windowed{"--window"};
  for (const OptionRow& r : option_rows()) {
    // --help gets a line of its own at the end and --window already opens the windowed line, so
    // both are skipped here.
    if (r.kind == OptionKind::Help || r.name == "--window") continue;
    (r.window_only ? windowed : plain).push_back(bracketed(r));
  }
  // The window form then takes IMAGE and the steps too, with "..." after them.
  windowed.insert(windowed.end(), {"IMAGE", "[STEP...]", "..."});
  // Both heads are 16 characters wide, so the two forms and their continued lines line up.
  return usage_line("usage: phonesim ", plain) + usage_line("       phonesim ", windowed) +
         "       phonesim --help\n";
}

// The option half of --help: every row in table order, --help's own row included, each with any
// extra lines after it.
std::string option_help_list() {
  std::string out;
  for (const OptionRow& r : option_rows()) {
    // Indented two columns, its help from kHelpColumn.
    out += help_entry(r.usage(), r.help, 2);
    // When set, help_more adds lines already laid out: the window's keys after --window, the
    // window commands after --window-script.
    if (r.help_more) out += r.help_more();
  }
  return out;
}

// The README's table of options, from the same rows and help texts as --help.
std::string readme_option_table() {
  // Header and separator first; then every row, window-only options and --help included, unlike
  // the usage lines.
  std::string out = "| option | does |\n|---|---|\n";
  // --junit's help holds [[ATTACHMENT|path]], whose '|' table_line escapes so that the row keeps
  // its two cells.
  for (const OptionRow& r : option_rows()) out += table_line(r.usage(), r.help);
  return out;
}

}  // namespace phonesim::cli
