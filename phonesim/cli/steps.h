// The command line of phonesim and its script files, parsed into steps; running them is
// runner.h's job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "drives.h"
#include "framebuffer.h"
#include "result.h"
#include "step_table.h"
#include "window_script.h"

namespace phonesim::cli {

// One step as written: its row, and what its arguments' words gave, both as read (by argument)
// and in the record its row's routine takes.
struct Step {
  const StepRow* row = nullptr;
  std::string origin;  // where the step was written, for error messages: "argument 3", "demo.txt:4"
  std::string text;    // the step as written
  // The value each of the row's arguments was read as; none for an optional one left out.
  std::vector<std::optional<ArgValue>> values;
  ArgRecord args;

  // Whether this is the step named by these words ("expect screen").
  bool is(std::string_view words) const { return row && row->words == words; }
  const std::string& words() const;
  bool is_expectation() const { return row && row->section == Section::Expectation; }
  // The value of the argument the row names so ("PID", "FILE.png"); none when it was left out.
  const ArgValue* value(std::string_view arg_name) const;
};

template <class A>
const A& step_args(const Step& s) {
  // A step is only made by reading it, which gives it its row's record; a step made otherwise
  // gets the record's defaults.
  static const A defaults{};
  const A* a = s.args.as<A>();
  return a ? *a : defaults;
}

// The argument of the step `load`.
struct ImagePath {
  std::string path;
};

// What the command line asks for: the image, its steps, and the fields the options set (each
// option's row in option_table.cpp names its field).
struct Invocation {
  bool help = false;
  std::string image;
  std::vector<Step> steps;
  bool trace_each_step = false;
  uint32_t heap_size = 0;  // 0: the simulator's default
  std::optional<uint64_t> drive_quota;  // --drive-quota; empty: the simulator's default
  std::optional<uint64_t> cpu_per_second;  // --cpu; empty: the simulator's default
  std::vector<DriveOption> drives;
  // --strict: a warning (a leak, a file or playback left at unload) fails the run as an
  // expectation does.
  bool strict = false;
  // --memcheck / --no-memcheck; empty: on with --strict, off without.
  std::optional<bool> memcheck;
  // --update-goldens: `expect screen` writes its picture instead of comparing.
  bool update_goldens = false;
  // --actual-dir: where failed checks keep what they found; empty: beside each golden.
  std::string actual_dir;
  // --junit: where the run's JUnit XML report goes; empty: none.
  std::string junit;
  // --record: the window's run written as a scenario; empty: none.
  std::string record;
  // --monkey N: N random actions instead of steps, drawn from --seed.
  uint64_t monkey = 0;
  uint64_t seed = 1;
  std::optional<std::string> coverage;  // --coverage: the lcov tracefile written at the end
  std::optional<std::string> coverage_xml;  // --coverage-xml: the same counts as a Cobertura report
  std::optional<std::string> profile;         // --profile: the callgrind file written at the end
  std::optional<std::string> profile_folded;  // --profile-folded: the folded stacks written at the end
  std::vector<std::string> symbols;  // --symbols: full images of the reduced images the run loads
  std::optional<std::string> gdb;  // --gdb: where the GDB stub listens ("PORT", "127.0.0.1:PORT")
  uint32_t screen_width = 0, screen_height = 0;  // 0: the simulator's default
  uint64_t screen_pixels() const;                // of the screen the run will have
  // --window: after the steps, the window runs until it is closed.
  bool window = false;
  uint32_t zoom = 2, speed = 1;
  bool paused = false;
  bool mute = false;
  bool watch = false;  // --watch: reload the image when it changes on disk
  std::vector<window::WindowCommand> window_script;
  std::vector<std::string> plugins;  // --plugin LIB.so[,ARG...], in the order given
  bool list_services = false;        // --list-services: print the service table and end
};

// Parses phonesim's arguments (without the program name). Script files named by --script are
// read through `read_file` and their steps inserted where the option stands.
Result<Invocation> parse_command_line(const std::vector<std::string>& args,
                                      const std::function<Result<std::string>(const std::string&)>& read_file);

// Parses the steps of a script: one step per line, "#" starts a comment (not inside double
// quotes). A step ending in a text (`expect name`, `expect text`, ...) takes the rest of its line,
// without the double quotes if it is enclosed in them. A host file that a step names from the
// script's folder (a golden) is found from `folder` when relative.
// `confined`: the files its steps name must lie inside `folder` (a scenario file); a window's
// script and the window's own steps name the user's files as the command line does.
Result<std::vector<Step>> parse_script(const std::string& text, const std::string& name,
                                       const std::filesystem::path& folder = {}, bool confined = true);

// "60s", "5m", "1h", "100t" or a plain tick count.
Result<uint64_t> parse_duration(const std::string& text);

// Parses a window script: one command a line, where a word starting with '#' starts a comment
// (except the hash key itself in `press #`). A line is one of the window's own commands or any
// step; a step's text is kept whole and run as the command line runs it.
Result<std::vector<window::WindowCommand>> parse_window_script(const std::string& text, const std::string& name);

std::string usage_text();

// A script or window script is a regular file of at most this many bytes: a folder, a device
// such as /dev/zero or a huge file is refused before it is read.
constexpr uint64_t kMaxScriptBytes = 1 << 20;
Result<std::string> read_script_file(const std::string& path);

// A screenshot or a window's screen, zoom included, has at most this many pixels.
constexpr uint64_t kMaxPicturePixels = Framebuffer::kMaxSavedPixels;

}  // namespace phonesim::cli
