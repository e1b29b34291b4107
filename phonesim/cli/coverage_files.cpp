/*
 * Opens the requested coverage files before the run and writes them afterwards from one set of
 * line counts. open truncates each file at once, so a path that cannot be written fails before
 * anything runs. write must follow open: it fills whichever streams open created, closes them,
 * prints one summary line to out, and reports a stream that went bad while being written.
 */
#include "coverage_files.h"

#include <chrono>
#include <cstdio>

#include "cobertura.h"

namespace phonesim::cli {

Status CoverageFiles::open(const Invocation& inv) {
  if (inv.coverage) {
    lcov_path_ = *inv.coverage;
    // Only the files asked for get a stream, and wanted() tests exactly these pointers.
    lcov_ = std::make_unique<std::ofstream>(lcov_path_, std::ios::trunc);
    if (!*lcov_) return Error{"--coverage: cannot write " + lcov_path_};
  }
  if (inv.coverage_xml) {
    xml_path_ = *inv.coverage_xml;
    xml_ = std::make_unique<std::ofstream>(xml_path_, std::ios::trunc | std::ios::binary);
    if (!*xml_) return Error{"--coverage-xml: cannot write " + xml_path_};
  }
  return Status::success();
}

Status CoverageFiles::write(const Coverage& coverage, std::ostream& out) {
  const Coverage::LineCounts counts = coverage.line_counts();
  // When both files are written, the Cobertura totals, computed second, replace the LCOV ones in
  // the summary.
  Coverage::Totals t;
  std::string written;
  if (lcov_) {
    t = Coverage::write_lcov(*lcov_, counts);
    lcov_->close();
    written = lcov_path_;
  }
  if (xml_) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    t = write_cobertura(*xml_, counts, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    xml_->close();
    written += (written.empty() ? "" : " and ") + xml_path_;
  }
  char percent[16];
  // A run with no counted lines prints 0.0 instead of dividing by zero; 37 of 50 lines prints
  // 74.0.
  std::snprintf(percent, sizeof percent, "%.1f", t.lines ? 100.0 * double(t.hit) / double(t.lines) : 0.0);
  out << "coverage: " << t.hit << " of " << t.lines << " lines (" << percent << "%) run, written to " << written
      << "\n";
  // Checked after close, so a failure in the final flush is reported too.
  if (lcov_ && !*lcov_) return Error{"--coverage: cannot write " + lcov_path_};
  if (xml_ && !*xml_) return Error{"--coverage-xml: cannot write " + xml_path_};
  return Status::success();
}

}  // namespace phonesim::cli
