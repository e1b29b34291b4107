// The options of phonesim's command line, one row each: the option's name, the kind of value it
// takes (which says how the value is read and what a malformed one is told), its help text, and
// what it sets in the invocation. Parsing, --help's usage lines and option list, and the README's
// options table all come from these rows, so a new option is a new row in option_table.cpp plus
// the field of `Invocation` it sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives.h"
#include "record_field.h"
#include "result.h"

namespace phonesim::cli {

struct Invocation;

// What an option takes after its name, and so how the value is read.
enum class OptionKind {
  Help,          // no value; the parse stops there and the help is shown
  Flag,          // no value; sets its field
  Number,        // a whole number from `min` to `max` (decimal or 0x hex)
  Bytes,         // a byte count up to `max` (decimal or 0x hex)
  ScreenSize,    // WxH, each from 1 to kMaxScreenSide
  Drive,         // N=DIR or N=DIR:ro
  Text,          // one argument as written (the GDB stub's address, checked where it listens)
  StepScript,    // a file of steps, read at once: its steps stand where the option stands
  WindowScript,  // a file of window commands, read once the run is known to have a window
};

// The value an option's argument gave.
struct OptionValue {
  uint64_t number = 0;  // Flag (1), Number, Bytes
  std::string text;     // Text, and the file of either script
  uint32_t width = 0, height = 0;  // ScreenSize
  DriveOption drive;               // Drive
};

// Where a value goes in the invocation: one of its fields, or a routine.
using OptionField = RecordField<OptionValue>;

struct OptionRow {
  std::string name{};   // "--zoom"
  std::string alias{};  // another name, "-h"
  OptionKind kind = OptionKind::Flag;
  std::string value{};  // the value as the usage shows it: "N", "FILE"
  std::string needs = "a value";  // what "--gdb needs ..." says when the value is missing
  OptionField field{};
  uint64_t min = 0, max = UINT64_MAX;  // Number, Bytes
  bool repeats = false;      // each time it is given adds one more (--drive); otherwise the last one counts
  bool window_only = false;  // means nothing without --window, which the parse then refuses
  std::string help{};        // one paragraph; --help wraps it, the README shows it in one cell
  std::string (*help_more)() = nullptr;  // lines --help shows under the paragraph, as they are

  // "--zoom N"
  std::string usage() const;
};

constexpr uint32_t kMaxScreenSide = 4096;

// Every row, in the order --help and the README list them.
const std::vector<OptionRow>& option_rows();

// The row named by this argument (its name or alias), or none.
const OptionRow* find_option(std::string_view arg);

// Reads an option's value as its kind says; the error says what is wrong with it, without where.
Result<OptionValue> read_option(const OptionRow& row, const std::string& value);

// Stores a value read by read_option where the row says.
void set_option(Invocation& inv, const OptionRow& row, const OptionValue& value);

// The usage lines that open --help: the run without a window, with one, and the help.
std::string usage_lines();

// The option list of --help.
std::string option_help_list();

// The README's Markdown table of the options, header line included.
std::string readme_option_table();

}  // namespace phonesim::cli
