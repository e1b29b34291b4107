// --symbols: the full images read before the run, each matched to an image the run loads.
#pragma once

#include <ostream>

#include "result.h"
#include "simulator.h"
#include "steps.h"

namespace phonesim::cli {

// A full image is kept for the reduced image whose loadable bytes are its own: the command
// line's image or one a `load` step names. One that matches none of them is refused, as is one
// that cannot be read.
Status add_symbol_files(Simulator& sim, const Invocation& inv, std::ostream& err);

// The largest file read as a full image.
constexpr uint64_t kMaxSymbolFileBytes = 256ull << 20;

}  // namespace phonesim::cli
