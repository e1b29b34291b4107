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
  // The image the run was started with (`image` in a step that takes an image path).
  virtual const std::string& image_under_test() const = 0;
  // Ends the processes of the image under test as `end` does, then loads that image again on
  // the same drives; reports it itself.
  virtual int restart(const Step& s) = 0;
  // Runs a step inside this one (a repeat's), shown with `label` after its text, as any step
  // is run: carried out or checked, what it changed told, --strict checked.
  virtual int run_inner(const Step& inner, const std::string& label) = 0;

 protected:
  ~StepRun() = default;
};

// The word that names the image under test where a step takes an image path.
inline constexpr const char* kImageUnderTest = "image";
// At most this many runs of one repeated step.
inline constexpr uint32_t kMaxRepeats = 100000;

// "12 processes", "1 process"
std::string plural(size_t n, const std::string& word);

}  // namespace phonesim::cli
