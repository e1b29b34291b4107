// The window's own script commands: each row with its arguments' record and the routine that
// makes the command the window carries out (window_script.h).
#include "step_reader.h"
#include "step_table.h"
#include "steps.h"
#include "window_script.h"

namespace phonesim::cli {

namespace {

using window::WindowCommand;

// The one argument of both shot and window-shot. png_arg fills it through &ShotFile::path, and
// both routines carry it as the command's text.
struct ShotFile {
  std::string path;
};
// Each routine gets its row's argument record, already filled, and sets the kind plus only the
// field that kind reads.
void shot_command(const ShotFile& a, WindowCommand& c) { c.kind = WindowCommand::Kind::Shot, c.text = a.path; }
void window_shot_command(const ShotFile& a, WindowCommand& c) { c.kind = WindowCommand::Kind::WindowShot, c.text = a.path; }

// The row's KeypadKey argument takes a name or a code, but the record keeps only the number, so
// click carries a key code.
struct ClickedKey {
  uint32_t key = 0;
};
void click_command(const ClickedKey& a, WindowCommand& c) { c.kind = WindowCommand::Kind::Click, c.key = a.key; }

struct PressedKey {
  std::string name;
};
// Per the row's help, a digit, * or # (whatever typed_key accepts) is sent as a Type command with
// the name as text. Any other name becomes a Press with the scancode that scancode_of gives for
// it.
void press_command(const PressedKey& a, WindowCommand& c) {
  if (typed_key(a.name)) c.kind = WindowCommand::Kind::Type, c.text = a.name;
  else c.kind = WindowCommand::Kind::Press, c.scancode = window::scancode_of(a.name);
}

// The row caps the count at 100000 through its max.
struct FrameCount {
  uint32_t frames = 0;
};
void frames_command(const FrameCount& a, WindowCommand& c) { c.kind = WindowCommand::Kind::Frames, c.frames = a.frames; }

// Takes NoArgs, so its row declares no args and the command needs nothing but its kind.
void close_command(const NoArgs&, WindowCommand& c) { c.kind = WindowCommand::Kind::Close; }

}  // namespace

// Each row joins the command words, the argument specs and the help to its routine. Each spec's
// field is a member of the record that routine takes, so a changed record must change its spec
// too.
std::vector<StepRow> window_command_rows() {
  using K = ArgKind;
  return {
      window_command({.words = "shot",
                      .args = {png_arg("a PNG file name", &ShotFile::path)},
                      .help = "the screen as the window shows it, read back from the renderer and scaled down by the "
                              "zoom: pixel for pixel the phone's screen (a zoomed block of more than one colour is an "
                              "error)"},
                     shot_command),
      window_command({.words = "window-shot", .args = {png_arg("a PNG file name", &ShotFile::path)}, .help = "the whole window as shown"},
                     window_shot_command),
      window_command({.words = "click",
                      .args = {{.kind = K::KeypadKey, .name = "KEY", .needs = "a key name or code", .field = &ClickedKey::key}},
                      .help = "a mouse click on the keypad button of KEY (a name or code, as for the step key)"},
                     click_command),
      window_command({.words = "press",
                      .args = {{.kind = K::KeyName, .name = "KEYNAME",
                                .needs = "a key name such as F2, Return or Up, or a digit, * or #",
                                .field = &PressedKey::name}},
                      .help = "a computer key going down and up, by SDL's key name (F2, Return, Escape, Space, Up); a "
                              "digit, * or # is typed as text"},
                     press_command),
      window_command({.words = "frames",
                      .args = {{.kind = K::Number, .name = "N", .needs = "a frame count", .field = &FrameCount::frames,
                                .max = 100000, .noun = "", .is_not = "a frame count"}},
                      .help = "let N frames pass"},
                     frames_command),
      window_command({.words = "close", .help = "close the window, as its close button does"}, close_command),
  };
}

}  // namespace phonesim::cli
