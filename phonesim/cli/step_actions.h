// What each step does to the simulated phone, and what it tells the author about it. A step's
// row in step_table.cpp names its routine here; the run calls it and then reports what changed
// (processes started and ended, images unloaded, pages, warnings).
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

int advance_step(StepRun& run, const Step& s);
int message_step(StepRun& run, const Step& s);
int tasklist_step(StepRun& run, const Step& s);
int end_step(StepRun& run, const Step& s);
int trace_step(StepRun& run, const Step& s);
int date_step(StepRun& run, const Step& s);
int freeram_step(StepRun& run, const Step& s);
int file_fault_step(StepRun& run, const Step& s);
int load_step(StepRun& run, const Step& s);
int heap_step(StepRun& run, const Step& s);
int lights_step(StepRun& run, const Step& s);
int profile_step(StepRun& run, const Step& s);
int postpone_step(StepRun& run, const Step& s);
int timeline_step(StepRun& run, const Step& s);
int status_step(StepRun& run, const Step& s);
int key_step(StepRun& run, const Step& s);
int redraw_step(StepRun& run, const Step& s);
int screenshot_step(StepRun& run, const Step& s);
int plot_step(StepRun& run, const Step& s);

// "12 processes", "1 process"
std::string plural(size_t n, const std::string& word);

}  // namespace phonesim::cli
