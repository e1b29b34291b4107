// The firmware's palette colours, rectangles, texts and pictures on the screen.
#include "simulator.h"

namespace phonesim {

Status register_drawing_services(Simulator&) { return {}; }

}  // namespace phonesim
