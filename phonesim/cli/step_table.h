// The steps of phonesim's command line, scripts and window scripts, one row each: the words
// that name a step, the arguments it takes (each of a kind that says how it is read and what a
// malformed one is told, and where its value goes in the row's own record), its help text, and
// the routine that carries it out. The parser, `--help`, the window's script commands and the
// README's step tables all come from these rows, so a new step is a new row beside the routines
// of its section (step_actions.cpp, expectations.cpp, window_commands.cpp) plus its routine,
// which takes the row's record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "clock.h"
#include "record_field.h"
#include "result.h"

namespace phonesim {
class Simulator;
}
namespace phonesim::window {
struct WindowCommand;
}

namespace phonesim::cli {

struct Step;
struct Verdict;
struct Invocation;
struct StepRow;
struct Arg;
class StepRun;

// The step's arguments in the row's record (steps.h).
template <class A>
const A& step_args(const Step& s);
// Stops with a message when an argument's field lies in another record than its row's.
void check_field(const StepRow& row, const Arg& arg, std::type_index record);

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
  SizeOrFile,  // a byte count (digits), or else a host file (stored as its text)
  Step,        // a whole step of its own, as written after the words before it (`repeat`)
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
  std::string text{};
  DateTime date{};
  bool none = false;
  std::shared_ptr<const Step> step{};  // ArgKind::Step
};

// What an expectation against a file on the host (a golden) may do besides comparing.
struct GoldenOptions {
  bool update = false;      // --update-goldens: write the golden from the phone instead
  std::string actual_dir{};  // --actual-dir: where a failed check keeps what it found; empty:
                             // beside the golden
};

// Where a value goes in the row's record: one of its members, or a routine for a member that is
// made of several words or a record of its own.
using ArgField = RecordField<ArgValue>;

struct Arg {
  ArgKind kind = ArgKind::Word;
  std::string name{};   // as the usage shows it: "PID", "FILE.png"
  std::string needs{};  // what "'end' needs ..." says: "a process id"
  ArgField field{};
  uint64_t min = 0, max = UINT32_MAX;  // Number; Bits: max is the width
  std::vector<std::string> choices{};  // Choice: the words, stored as the word (string member) or
                                       // its place in the list (number members)
  Presence presence = Presence::Required;
  // How a bad value is told: "<noun> 'X' is not <is_not> from MIN to MAX", with `noun` from
  // `needs` less its article unless given.
  std::optional<std::string> noun{};
  std::string is_not = "a number";
  std::string below_min{};  // Number: said instead when the value is below a `min` above 0
  // A host file that a script names from its own folder (a golden beside its scenario, a
  // screenshot it writes). In a script it must lie inside that folder: an absolute path or one
  // that leads out with '..' is refused. On the command line the user's own paths are free.
  bool from_script_folder = false;
};

// Where a row is told and accepted.
enum class Section {
  Action,       // a step that does something to the phone or shows it
  Expectation,  // a step that checks the phone and fails the run when the check does not hold
  Window,       // a command of --window-script only: the window carries it out
};

// A step's arguments as its row's routine takes them: each row has a record type of its own
// (NoArgs for a row without arguments), made when a step of the row is read and filled by the
// arguments' fields. Read-only once the step is read, so that copies of a step share it.
class ArgRecord {
 public:
  template <class A>
  static ArgRecord make() {
    return ArgRecord(std::make_shared<A>(), typeid(A));
  }
  ArgRecord() = default;
  template <class A>
  const A* as() const {
    return type_ == typeid(A) ? static_cast<const A*>(data_.get()) : nullptr;
  }
  bool store(const ArgField& field, const ArgValue& v) { return field.store(data_.get(), type_, v); }

 private:
  ArgRecord(std::shared_ptr<void> data, std::type_index type) : data_(std::move(data)), type_(type) {}
  std::shared_ptr<void> data_;
  std::type_index type_ = typeid(void);
};
struct NoArgs {};

// A check of the arguments together once each was read, given the words each argument took as
// written (empty for an optional one left out): an error text, or nothing.
template <class A>
using ArgsCheck = std::optional<std::string> (*)(const A&, const std::vector<std::string>& written);
// A check of a step against the whole command line once it is read (a picture's size against
// the screen's): an error text, or nothing.
template <class A>
using InvocationCheck = std::optional<std::string> (*)(const A&, const Invocation&);

struct StepRow {
  std::string words{};  // "tasklist", "expect screen"
  std::vector<Arg> args{};
  std::string help{};  // one paragraph; --help wraps it, the README shows it in one cell
  Section section = Section::Action;

  // Made from the row's routine by action(), expectation() or window_command():
  std::function<ArgRecord()> make_args{};
  std::function<int(StepRun&, const Step&)> act{};                          // Action
  std::function<Result<Verdict>(Simulator&, const Step&, const GoldenOptions&)> check{};  // Expectation
  std::function<void(const Step&, window::WindowCommand&)> to_command{};     // Window
  std::function<std::optional<std::string>(const Step&, const std::vector<std::string>&)> validate{};
  std::function<std::optional<std::string>(const Step&, const Invocation&)> check_invocation{};

  // "msg PID CODE PARAM [DATA]"
  std::string usage() const;
};

// What a row may check besides each argument on its own.
template <class A>
struct RowChecks {
  ArgsCheck<A> validate = nullptr;
  InvocationCheck<A> invocation = nullptr;
};

// Gives the row its record type and checks, and checks that every argument's field lies in that
// record: a field of another record is a fault of the table, found on its first use.
template <class A>
StepRow with_record(StepRow row, RowChecks<A> checks) {
  for (const Arg& a : row.args) check_field(row, a, typeid(A));
  row.make_args = [] { return ArgRecord::make<A>(); };
  if (checks.validate)
    row.validate = [f = checks.validate](const Step& s, const std::vector<std::string>& written) {
      return f(step_args<A>(s), written);
    };
  if (checks.invocation)
    row.check_invocation = [f = checks.invocation](const Step& s, const Invocation& inv) { return f(step_args<A>(s), inv); };
  return row;
}

// A step that does something; its routine returns the run's exit status (StepRun::failed).
template <class A>
StepRow action(StepRow row, int (*act)(StepRun&, const Step&, const A&), std::type_identity_t<RowChecks<A>> checks = {}) {
  row.section = Section::Action;
  row.act = [act](StepRun& run, const Step& s) { return act(run, s, step_args<A>(s)); };
  return with_record<A>(std::move(row), checks);
}

// A step that checks the phone. With `update_goldens` a check against a golden writes it instead.
template <class A>
StepRow expectation(StepRow row, Result<Verdict> (*check)(Simulator&, const Step&, const A&, bool update_goldens)) {
  row.section = Section::Expectation;
  row.check = [check](Simulator& sim, const Step& s, const GoldenOptions& g) {
    return check(sim, s, step_args<A>(s), g.update);
  };
  return with_record<A>(std::move(row), {});
}
// The same, for a check that keeps what it found where the run's actuals go.
template <class A>
StepRow expectation(StepRow row, Result<Verdict> (*check)(Simulator&, const Step&, const A&, const GoldenOptions&)) {
  row.section = Section::Expectation;
  row.check = [check](Simulator& sim, const Step& s, const GoldenOptions& g) { return check(sim, s, step_args<A>(s), g); };
  return with_record<A>(std::move(row), {});
}

// A command of the window's script, handed to the window as a WindowCommand.
template <class A>
StepRow window_command(StepRow row, void (*to_command)(const A&, window::WindowCommand&)) {
  row.section = Section::Window;
  row.to_command = [to_command](const Step& s, window::WindowCommand& c) { to_command(step_args<A>(s), c); };
  return with_record<A>(std::move(row), {});
}

// The rows of each section, beside their routines: step_actions.cpp, expectations.cpp,
// window_commands.cpp.
std::vector<StepRow> action_rows();
std::vector<StepRow> expectation_rows();
std::vector<StepRow> window_command_rows();

// Every row, in the order --help and the README list them.
const std::vector<StepRow>& step_rows();

// The row named by these words, or none.
const StepRow* find_row(std::string_view words);

// The lines of --help that list the rows of one section: each row's usage, `indent` characters
// in, and its help text wrapped beside or under it.
std::string help_list(Section section, size_t indent = 2);

// The README's Markdown table of one section, header line included.
std::string readme_table(Section section);

// Arguments that several rows share.
Arg pid_arg(ArgField field);
Arg png_arg(std::string needs, ArgField field);
Arg text_arg(std::string needs, ArgField field);

}  // namespace phonesim::cli
