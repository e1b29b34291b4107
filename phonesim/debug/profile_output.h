// What a finished instruction profile is written as: the callgrind format, which
// callgrind_annotate and KCachegrind read (functions with their source lines and the call
// graph), folded stacks for flame-graph tools, and the short table at the end of a run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "profile.h"

namespace phonesim::debug {

// `command` is the run's command line, for the file's `cmd:` line.
void write_callgrind(const Profile& profile, std::ostream& out, const std::string& command);

// One line per distinct stack of functions with instructions of its own:
// "main;play_sound;OnRedraw 18342".
void write_folded(const Profile& profile, std::ostream& out);

// The ten functions with the most instructions of their own (with their inclusive costs and
// calls), then the instructions per message handled, per redraw and per timer callback.
// Its first line sets the CPU's own count of the run beside the calls from the firmware.
std::string cost_table(const Profile& profile);

}  // namespace phonesim::debug
