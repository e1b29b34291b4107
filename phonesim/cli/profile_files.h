// --profile and --profile-folded: their files are opened before the run, so that one that
// cannot be written stops it before it starts, and written with the cost table after it.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "profile.h"
#include "result.h"
#include "simulator.h"
#include "steps.h"

namespace phonesim::cli {

class ProfileFiles {
 public:
  // Nothing to do (nullptr) when neither option is given; an error names the option and file.
  static Result<std::unique_ptr<ProfileFiles>> open(Simulator& sim, const Invocation& inv);
  // Writes the files and prints the cost table; an error when a file could not be written.
  Status finish(std::ostream& out);

 private:
  explicit ProfileFiles(const Invocation& inv) : inv_(inv) {}
  const Invocation& inv_;
  std::ofstream callgrind_, folded_;
  std::unique_ptr<debug::Profile> profile_;
};

}  // namespace phonesim::cli
