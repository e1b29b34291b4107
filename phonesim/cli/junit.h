// A run as a JUnit XML report, the form CI services read: one testsuite for the run, one
// testcase for each `expect` step (and one for a step that faulted or could not be carried
// out, and one for a warning that failed --strict).
#pragma once

#include <string>
#include <vector>

#include "result.h"

namespace phonesim::cli {

struct JunitCase {
  enum class Outcome { Passed, Failed, Error };
  std::string name{};       // "scenario.phonesim:4: expect text keys 1"
  std::string classname{};  // the image's file name, for grouping
  Outcome outcome = Outcome::Passed;
  std::string message{};    // one line: what was expected, or the fault
  std::string detail{};     // the expected and found text, or the whole fault report
  std::vector<std::string> attachments{};  // files the check kept (.actual, .diff), absolute
  double seconds = 0;
};

struct JunitSuite {
  std::string name;  // the image and the script(s)
  std::vector<JunitCase> cases;
  std::string system_out;  // the run's status line and its end-of-run line
  double seconds = 0;
};

std::string junit_xml(const JunitSuite& suite);
// Written as every file of a run is: never through a symbolic link.
Status write_junit(const std::string& path, const JunitSuite& suite);

}  // namespace phonesim::cli
