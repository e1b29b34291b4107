// The exit statuses: docs/phonesim.md's table and --help both list every row, and the rows are
// the statuses a run ends with.
#include <gtest/gtest.h>

#include "exit_status.h"
#include "help_check.h"
#include "runner.h"
#include "steps.h"

using namespace phonesim::cli;

// The exit status table found in the page must match the table generated from the rows exactly. On
// a mismatch, the message prints the table as it should read.
TEST(ExitStatus, ThePageAndTheHelpShowEveryRow) {
  const std::string page = help_check::readme();
  ASSERT_FALSE(page.empty()) << KIT_PHONESIM_DOC;
  const std::string table = readme_exit_status_table();
  EXPECT_EQ(help_check::readme_block(page, table), table)
      << "docs/phonesim.md's exit status table differs from the rows (phonesim/cli/exit_status.cpp); the table as "
         "it should read:\n"
      << table;
  const std::string help = usage_text();
  // Each row must appear in --help as a line of its own, indented two spaces. For example, status
  // 3 must appear as "\n  3 an expectation failed\n".
  for (const ExitStatusRow& r : exit_status_rows()) {
    EXPECT_NE(help.find("\n  " + std::to_string(r.status) + " " + r.meaning + "\n"), std::string::npos)
        << r.status << " is not in --help";
  }
}

TEST(ExitStatus, RowsAreTheStatusesInOrder) {
  // The rows must come in exactly this order, one per status, and each must have a meaning.
  const std::vector<int> statuses = {kCompleted, kFaulted, kBadInput, kExpectFailed};
  ASSERT_EQ(exit_status_rows().size(), statuses.size());
  for (size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(exit_status_rows()[i].status, statuses[i]);
    EXPECT_FALSE(exit_status_rows()[i].meaning.empty());
  }
}
