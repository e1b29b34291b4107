// Reading an option's value by its row's kind, and storing it where the row says.
#include "option_table.h"
#include "step_reader.h"
#include "steps.h"

namespace phonesim::cli {

// Turns one option's text into an OptionValue by row.kind: text always keeps the raw value, and
// each kind fills its own field.
Result<OptionValue> read_option(const OptionRow& row, const std::string& value) {
  OptionValue v;
  v.text = value;
  switch (row.kind) {
    case OptionKind::Help:
    case OptionKind::Text:
    case OptionKind::StepScript:
    case OptionKind::WindowScript:
      return v;
    case OptionKind::Flag:
      // A flag takes no value; number 1 marks it given.
      v.number = 1;
      return v;
    case OptionKind::Number: {
      // parse_unsigned gets row.max as its bound and the lower bound is checked here, so --cpu 999
      // is refused as not from 1000 to 1000000000000.
      std::optional<uint64_t> n = parse_unsigned(value, row.max);
      if (!n || *n < row.min)
        return Error{row.name + " takes a whole number from " + std::to_string(row.min) + " to " +
                     std::to_string(row.max) + ", not '" + value + "'"};
      v.number = *n;
      return v;
    }
    case OptionKind::Bytes: {
      std::optional<uint64_t> n = parse_unsigned(value, row.max);
      // Only row.max bounds a byte count here; row.min is not checked, so zero passes.
      if (!n) return Error{"'" + value + "' is not a byte count"};
      v.number = *n;
      return v;
    }
    case OptionKind::ScreenSize: {
      // Split at the first 'x': 132x176 gives 132 and 176; with no 'x' both stay empty, and zero
      // on either side is refused too.
      const size_t x = value.find('x');
      std::optional<uint64_t> w, h;
      if (x != std::string::npos)
        w = parse_unsigned(value.substr(0, x), kMaxScreenSide), h = parse_unsigned(value.substr(x + 1), kMaxScreenSide);
      if (!w || !h || !*w || !*h)
        return Error{"'" + value + "' is not a screen size WxH of 1 to " + std::to_string(kMaxScreenSide) +
                     " pixels each way"};
      v.width = uint32_t(*w), v.height = uint32_t(*h);
      return v;
    }
    case OptionKind::Drive: {
      Result<DriveOption> d = parse_drive_option(value);
      if (!d) return Error{d.error()};
      v.drive = *d;
      return v;
    }
  }
  return v;
}

// Stores through the row's field, so the row alone decides which part of inv changes.
void set_option(Invocation& inv, const OptionRow& row, const OptionValue& value) { row.field.store(inv, value); }

}  // namespace phonesim::cli
