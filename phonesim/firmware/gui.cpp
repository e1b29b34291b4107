// The firmware's GUI pages, their method tables, focus, redraws and key events.
#include "simulator.h"

namespace phonesim {

Status register_gui_services(Simulator&) { return {}; }

}  // namespace phonesim
