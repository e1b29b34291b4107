// The firmware's fw_play_file, fw_stop_playback.
#include "simulator.h"

namespace phonesim {

Status register_sound_services(Simulator&) { return {}; }

}  // namespace phonesim
