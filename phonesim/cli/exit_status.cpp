/*
 * Keeps the one list of exit statuses and renders it two ways: indented lines for --help and a
 * Markdown table for the docs, so both texts come from the same rows.
 */
#include "exit_status.h"

#include "help_layout.h"
#include "runner.h"

namespace phonesim::cli {

const std::vector<ExitStatusRow>& exit_status_rows() {
  // Built on the first call and returned by reference afterwards, in the order listed here.
  static const std::vector<ExitStatusRow> rows = {
      {kCompleted, "the run completed"},
      {kFaulted, "the applet faulted (in a window: once the window is closed)"},
      {kBadInput, "bad arguments, an image that cannot be loaded, or no window could be opened"},
      {kExpectFailed, "an expectation failed, or with --strict a warning"},
  };
  return rows;
}

std::string exit_status_help() {
  std::string out;
  for (const ExitStatusRow& r : exit_status_rows()) out += "  " + std::to_string(r.status) + " " + r.meaning + "\n";
  return out;
}

std::string readme_exit_status_table() {
  std::string out = "| exit status | means |\n|---|---|\n";
  // table_line formats each status and its meaning as one row beneath the header written above.
  for (const ExitStatusRow& r : exit_status_rows()) out += table_line(std::to_string(r.status), r.meaning);
  return out;
}

}  // namespace phonesim::cli
