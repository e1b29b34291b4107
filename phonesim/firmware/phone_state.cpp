// The firmware's screen size, lights, vibration, profiles, postponement, the firmware's alarm and shortcuts, current process, day of week.
#include "simulator.h"

namespace phonesim {

Status register_phone_state_services(Simulator&) { return {}; }

}  // namespace phonesim
