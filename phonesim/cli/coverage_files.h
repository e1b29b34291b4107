// --coverage and --coverage-xml: the files opened before the run (one that cannot be written
// stops it before it starts) and written from the same counts after it, with the one-line
// summary that both files' totals agree with.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>

#include "coverage.h"
#include "result.h"
#include "steps.h"

namespace phonesim::cli {

class CoverageFiles {
 public:
  Status open(const Invocation& inv);
  bool wanted() const { return lcov_ || xml_; }
  // Writes both files and the summary line to `out`.
  Status write(const Coverage& coverage, std::ostream& out);

 private:
  std::string lcov_path_, xml_path_;
  std::unique_ptr<std::ofstream> lcov_, xml_;
};

}  // namespace phonesim::cli
