// Line coverage in the Cobertura XML format that CI services read: one package per source
// folder, one class per source file, each line with its hits; the totals are the lcov
// tracefile's, as both are written from the same counts.
#pragma once

#include <cstdint>
#include <ostream>

#include "coverage.h"

namespace phonesim {

// Writes the counts as a Cobertura report stamped with `timestamp` (seconds since 1970). Source
// paths come from the guest's DWARF, so every text is made well formed XML whatever its bytes.
Coverage::Totals write_cobertura(std::ostream& out, const Coverage::LineCounts& files, int64_t timestamp);

}  // namespace phonesim
