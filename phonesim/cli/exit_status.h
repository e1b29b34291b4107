// The exit statuses of a run, one row each: --help lists them and docs/phonesim.md shows them
// as a table, both from these rows (a test compares the page with them).
#pragma once

#include <string>
#include <vector>

namespace phonesim::cli {

struct ExitStatusRow {
  int status;
  std::string meaning;
};

// Every status a run ends with, lowest first.
const std::vector<ExitStatusRow>& exit_status_rows();

// The lines of --help's exit statuses ("  3 an expectation failed, ..."), and docs/phonesim.md's Markdown table of them, header
// line included.
std::string exit_status_help();
std::string readme_exit_status_table();

}  // namespace phonesim::cli
