// Offsets of the plugged guest's symbols (plugged.S), in the order of its header.
#pragma once

namespace plugged_guest {

enum Symbol {
  main_nothing, tick, sum, unlink, rename, fill, save, hold, release, folder, shout, undeclared,
  later, bump, err_word, pair, timer, bumps, scratch,
  kSymbolCount
};

}  // namespace plugged_guest
