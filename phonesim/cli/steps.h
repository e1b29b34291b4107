// The command line of phonesim and its script files, parsed into steps; running them is
// runner.h's job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "drives.h"
#include "files.h"
#include "framebuffer.h"
#include "result.h"
#include "window_script.h"

namespace phonesim::cli {

struct Step {
  enum class Kind { Advance, Message, TaskList, End, Trace, Date, FreeRam, Load, Heap,
                    Lights, Profile, Postpone, Timeline, Status, Key, Redraw, FileFault, Screenshot,
                    ExpectName, ExpectScreen, ExpectClean, ExpectTimeline, ExpectFile, ExpectText };
  Kind kind = Kind::TaskList;
  std::string origin;     // where the step was written, for error messages: "argument 3", "demo.txt:4"
  std::string text;       // the step as written
  uint64_t ticks = 0;     // Advance
  uint32_t pid = 0;       // Message, End, ExpectName
  int16_t code = 0;       // Message
  uint32_t param = 0, data = 0;
  DateTime date;          // Date
  std::optional<uint32_t> bytes;  // FreeRam; empty: back to the heap's own count
  std::string path;       // Load, Screenshot, ExpectScreen (the golden), ExpectFile (the phone's path)
  uint32_t zoom = 1;      // Screenshot
  uint8_t display = 0, keyboard = 0;  // Lights
  uint32_t profile = 0;               // Profile
  bool on = false;                    // Postpone
  uint32_t key = 0;                   // Key
  phonesim::FileFault file_fault;  // FileFault
  std::string expected;            // ExpectName, ExpectTimeline, ExpectText
  uint64_t file_size = 0;          // ExpectFile

  bool is_expectation() const {
    return kind == Kind::ExpectName || kind == Kind::ExpectScreen || kind == Kind::ExpectClean ||
           kind == Kind::ExpectTimeline || kind == Kind::ExpectFile || kind == Kind::ExpectText;
  }
};

struct Invocation {
  bool help = false;
  std::string image;
  std::vector<Step> steps;
  bool trace_each_step = false;
  uint32_t heap_size = 0;  // 0: the simulator's default
  std::optional<uint64_t> drive_quota;  // --drive-quota; empty: the simulator's default
  std::vector<DriveOption> drives;
  // --strict: a warning (a leak, a file or playback left at unload) fails the run as an
  // expectation does.
  bool strict = false;
  // --update-goldens: `expect screen` writes its picture instead of comparing.
  bool update_goldens = false;
  std::optional<std::string> gdb;  // --gdb: where the GDB stub listens ("PORT", "127.0.0.1:PORT")
  uint32_t screen_width = 0, screen_height = 0;  // 0: the simulator's default
  // --window: after the steps, the window runs until it is closed.
  bool window = false;
  uint32_t zoom = 2, speed = 1;
  bool paused = false;
  std::vector<window::WindowCommand> window_script;
};

// Parses phonesim's arguments (without the program name). Script files named by --script are
// read through `read_file` and their steps inserted where the option stands.
Result<Invocation> parse_command_line(const std::vector<std::string>& args,
                                      const std::function<Result<std::string>(const std::string&)>& read_file);

// Parses the steps of a script: one step per line, "#" starts a comment (not inside double
// quotes). A step ending in a text (`expect name`, `expect text`, ...) takes the rest of its line,
// without the double quotes if it is enclosed in them.
Result<std::vector<Step>> parse_script(const std::string& text, const std::string& name);

// "60s", "5m", "1h", "100t" or a plain tick count.
Result<uint64_t> parse_duration(const std::string& text);

std::string usage_text();

// A script or window script is a regular file of at most this many bytes: a folder, a device
// such as /dev/zero or a huge file is refused before it is read.
constexpr uint64_t kMaxScriptBytes = 1 << 20;
Result<std::string> read_script_file(const std::string& path);

// A screenshot or a window's screen, zoom included, has at most this many pixels.
constexpr uint64_t kMaxPicturePixels = Framebuffer::kMaxSavedPixels;

}  // namespace phonesim::cli
