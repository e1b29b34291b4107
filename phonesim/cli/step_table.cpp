// What every row shares: the usage line, the list of rows, the help and README tables, and
// the arguments several rows take. The rows themselves lie beside their routines.
#include "step_table.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "help_layout.h"
#include "steps.h"

namespace phonesim::cli {

// Every row's fields are checked when with_record builds it, so a misfiled field aborts as soon as
// the table is first built.
void check_field(const StepRow& row, const Arg& arg, std::type_index record) {
  if (arg.field && arg.field.record() == record) return;
  std::fprintf(stderr, "phonesim: the step table's row '%s' stores its argument %s %s\n", row.words.c_str(),
               arg.name.c_str(), arg.field ? "in another record than the row's" : "nowhere");
  std::abort();
}

Arg pid_arg(ArgField field) {
  return {.kind = ArgKind::Number, .name = "PID", .needs = "a process id", .field = std::move(field)};
}

// Marked from_script_folder, so a script's picture path stays inside its folder and is found from
// there.
Arg png_arg(std::string needs, ArgField field) {
  return {.kind = ArgKind::Word, .name = "FILE.png", .needs = std::move(needs), .field = std::move(field),
          .from_script_folder = true};
}

Arg text_arg(std::string needs, ArgField field) {
  return {.kind = ArgKind::Text, .name = "TEXT", .needs = std::move(needs), .field = std::move(field)};
}

// An Optional argument opens a bracket, and the bracket closes after the last WithOptional
// argument that follows it. So Optional COUNT then WithOptional UNIT prints "[COUNT UNIT]", and a
// lone trailing optional prints "[DATA]".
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
  // Built once on first use. Actions come first, then expectations, then window commands; help and
  // the README list them in that order.
  static const std::vector<StepRow> rows = [] {
    std::vector<StepRow> all = action_rows();
    for (auto section : {expectation_rows, window_command_rows}) {
      std::vector<StepRow> more = section();
      all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return all;
  }();
  return rows;
}

// A linear scan for an exact match of the whole words. The first row that matches is returned.
const StepRow* find_row(std::string_view words) {
  for (const StepRow& r : step_rows())
    if (r.words == words) return &r;
  return nullptr;
}

// Rows of other sections are skipped, keeping table order.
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
