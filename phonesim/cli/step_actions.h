// The run as a step's routine sees it. The routines and their rows lie in
// step_actions.cpp (what a step does), expectations.cpp (what it checks) and
// window_commands.cpp (what the window does).
#pragma once

#include <ostream>
#include <string>

#include "simulator.h"
#include "steps.h"

namespace phonesim::cli {

// What a step's routine reaches of the run it belongs to.
class StepRun {
 public:
  virtual Simulator& sim() = 0;
  virtual std::ostream& out() = 0;
  // Ends the step as failed: with the fault report when the phone stopped, else with `message`
  // naming where the step was written. Returns the run's exit status.
  virtual int failed(const Step& s, const std::string& message) = 0;
  // Loads and starts an image as at the start of the run, reporting it itself.
  virtual int load(const std::string& path) = 0;

 protected:
  ~StepRun() = default;
};

// "12 processes", "1 process"
std::string plural(size_t n, const std::string& word);

}  // namespace phonesim::cli
