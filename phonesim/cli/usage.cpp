// phonesim --help: the steps and the options from their rows, around the words on the run.
#include "exit_status.h"
#include "option_table.h"
#include "step_table.h"
#include "steps.h"

namespace phonesim::cli {

// Joins the help text in a fixed order: the usage lines, the prose on loading and running, the
// action steps, the expectations, the options, the words on faults, and the exit statuses. The
// lists come from help_list and option_help_list rather than from this text.
std::string usage_text() {
  // Each raw string keeps its line breaks as written, and each one opens with a newline, so every
  // generated list starts on a line of its own.
  return usage_lines() + R"(
Loads an applet image (an ARM ELF file, full or reduced by elfslim) into a simulated
phone, runs its `main`, then runs the steps in order.

steps:
)" + help_list(Section::Action) + R"(
expectations: each says 'holds' and the run goes on, or says what it expected and what
it found and the run ends with exit status 3. In a script the TEXT is the rest of the
line (in double quotes to keep blanks at its ends or a '#'); on the command line it is
one argument.
)" + help_list(Section::Expectation) + R"(
options:
)" + option_help_list() + R"(
The run stops at the first fault (memory fault, unknown service, use of a released image,
scheduler-lock misuse, heap misuse, a handler that never returns) with a report.
In a window a fault stops the phone, not the window: the report is shown beside the
screen (and printed) until the window is closed.

exit status:
)" + exit_status_help();
}

}  // namespace phonesim::cli

