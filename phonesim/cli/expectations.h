// The `expect` steps: checks of the simulated phone's state that make a phonesim run a test.
// Each says what it expected and, when that does not hold, what it found instead. Their rows
// and routines lie in expectations.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "simulator.h"
#include "steps.h"

namespace phonesim::cli {

struct Verdict {
  bool holds = false;
  std::string expected;  // what the step claims, in words: "process 1 named \"7:06\""
  std::string found;     // when it does not hold: what is there instead; may span lines
  std::vector<std::string> kept{};  // files the check wrote of what it found (.actual, .diff)
};

// Checks one expectation step against the phone as it is now. With `goldens.update` a check
// against a golden (`expect screen`, `expect file`) writes its golden from the phone instead and
// holds. An error means the check could not be carried out (a golden that cannot be written).
Result<Verdict> check_expectation(Simulator& sim, const Step& step, const GoldenOptions& goldens);

// The rows of the checks that something is not there (absence_checks.cpp).
std::vector<StepRow> absence_rows();
// The phone's file behind a phone path as the applet would find it, or why there is none.
struct PhoneFile {
  std::optional<std::filesystem::path> host;  // a plain file there
  std::string why;                            // otherwise: "no such file (...)", "no drive 4 ..."
  bool no_such = false;                       // the path leads nowhere (the drive exists)
};
PhoneFile find_phone_file(Simulator& sim, const std::string& path);

// What `expect clean` looks at and finds still there: every leftover the phone reports
// (resources.h): processes, loaded images, live heap blocks, open files, GUI pages, playbacks
// still playing, the vibration left on. One line per kind that is not empty; nothing when the
// phone is clean.
std::string leftovers(Simulator& sim);

}  // namespace phonesim::cli
