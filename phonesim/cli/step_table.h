// The steps of phonesim's command line, scripts and window scripts, one row each: the words
// that name a step, the arguments it takes (each of a kind that says how it is read and what a
// malformed one is told), its help text, and what it does. The parser, `--help`, the window's
// script commands and the README's step tables all come from these rows, so a new step is a new
// row in step_table.cpp plus the routine that carries it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "clock.h"
#include "result.h"

namespace phonesim {
class Simulator;
}

namespace phonesim::cli {

struct Step;
struct Verdict;
class StepRun;

// How an argument is read from the words of a step.
enum class ArgKind {
  Number,     // a whole number from `min` to `max` (decimal or 0x hex)
  Bits,       // a number that fits `max` as a width in bits (16 or 32), written signed or not
  Duration,   // 60s, 5m, 2h, 100t or a tick count
  DateTime,   // two words: YYYY-MM-DD HH:MM[:SS]
  BytesOrAuto,  // a byte count, or 'auto' (stored as no value)
  Choice,     // one of `choices`
  Key,        // a phone key: a name such as right_soft, or a code
  KeypadKey,  // a phone key that has a button on the window's keypad
  KeyName,    // a computer key by SDL's name (F2, Return), or a digit, * or #
  Word,       // one word as written: a host file, an image
  PhonePath,  // N:\PATH; in a script the rest of the line but the words the later arguments take
  Text,       // in a script the rest of the line (without enclosing double quotes), on the
              // command line one argument, whatever it looks like; never empty
};

// Whether an argument must be there.
enum class Presence {
  Required,
  Optional,        // taken when the next word reads as this kind (a number, a duration)
  WithOptional,    // required when the optional argument before it was given
};

// The value an argument's words gave: a number, a text (Word, Choice, Text, PhonePath,
// KeyName), a date, or none (BytesOrAuto's 'auto').
struct ArgValue {
  uint64_t number = 0;
  std::string text;
  DateTime date;
  bool none = false;
};

// Where a value goes in the step: one of its fields, or a routine for a field in a record.
using ArgSetter = void (*)(Step&, const ArgValue&);
using ArgField = std::variant<std::monostate, uint64_t Step::*, uint32_t Step::*, int16_t Step::*, uint8_t Step::*,
                              bool Step::*, std::string Step::*, DateTime Step::*, std::optional<uint32_t> Step::*,
                              std::optional<uint64_t> Step::*, ArgSetter>;

struct Arg {
  ArgKind kind = ArgKind::Word;
  std::string name{};   // as the usage shows it: "PID", "FILE.png"
  std::string needs{};  // what "'end' needs ..." says: "a process id"
  ArgField field{};
  uint64_t min = 0, max = UINT32_MAX;  // Number; Bits: max is the width
  std::vector<std::string> choices{};  // Choice: the words, stored as the word (string field) or
                                       // its place in the list (number fields)
  Presence presence = Presence::Required;
  // How a bad value is told: "<noun> 'X' is not <is_not> from MIN to MAX", with `noun` from
  // `needs` less its article unless given.
  std::optional<std::string> noun{};
  std::string is_not = "a number";
  std::string below_min{};  // Number: said instead when the value is below a `min` above 0
  // A host file that a script names from its own folder (a golden beside its scenario).
  bool from_script_folder = false;
};

// Where a row is told and accepted.
enum class Section {
  Action,       // a step that does something to the phone or shows it
  Expectation,  // a step that checks the phone and fails the run when the check does not hold
  Window,       // a command of --window-script only: the window carries it out
};

// What the window does with one of its own commands.
enum class WindowAct { None, Shot, WindowShot, Click, Press, Frames, Close };

using StepAction = int (*)(StepRun&, const Step&);
using StepCheck = Result<Verdict> (*)(Simulator&, const Step&, bool update_goldens);
// A check of the arguments together once each was read, given the words each argument took as
// written (empty for an optional one left out): an error text, or nothing.
using StepValidate = std::optional<std::string> (*)(const Step&, const std::vector<std::string>& written);

struct StepRow {
  std::string words{};  // "tasklist", "expect screen"
  std::vector<Arg> args{};
  std::string help{};  // one paragraph; --help wraps it, the README shows it in one cell
  Section section = Section::Action;
  StepAction act = nullptr;      // Action
  StepCheck check = nullptr;     // Expectation
  WindowAct window = WindowAct::None;  // Window
  StepValidate validate = nullptr;

  // "msg PID CODE PARAM [DATA]"
  std::string usage() const;
};

// Every row, in the order --help and the README list them.
const std::vector<StepRow>& step_rows();

// The row named by these words, or none.
const StepRow* find_row(std::string_view words);

// The lines of --help that list the rows of one section: each row's usage, `indent` characters
// in, and its help text wrapped beside or under it.
std::string help_list(Section section, size_t indent = 2);

// The README's Markdown table of one section, header line included.
std::string readme_table(Section section);

}  // namespace phonesim::cli
