// The `expect` steps: checks of the simulated phone's state that make a phonesim run a test.
// Each says what it expected and, when that does not hold, what it found instead. Their rows
// and routines lie in expectations.cpp.
#pragma once

#include <string>

#include "result.h"
#include "simulator.h"
#include "steps.h"

namespace phonesim::cli {

struct Verdict {
  bool holds = false;
  std::string expected;  // what the step claims, in words: "process 1 named \"7:06\""
  std::string found;     // when it does not hold: what is there instead; may span lines
};

// Checks one expectation step against the phone as it is now. With `update_goldens` an
// `expect screen` writes its golden from the screen instead and holds. An error means the
// check could not be carried out (a golden that cannot be written).
Result<Verdict> check_expectation(Simulator& sim, const Step& step, bool update_goldens);

// What `expect clean` looks at and finds still there: every leftover the phone reports
// (resources.h): processes, loaded images, live heap blocks, open files, GUI pages, playbacks
// still playing, the vibration left on. One line per kind that is not empty; nothing when the
// phone is clean.
std::string leftovers(Simulator& sim);

}  // namespace phonesim::cli
