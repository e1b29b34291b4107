#include "status_lines.h"

#include "phone_state.h"
#include "sound.h"

namespace phonesim::window {

StatusLines status_lines(const Simulator& sim, const Pacer& pacer, const std::string& note) {
  StatusLines lines;
  std::string run = sim.halted()                          ? "STOPPED: the applet faulted"
                    : pacer.paused()                      ? "PAUSED (Space resumes)"
                                                          : "running x" + std::to_string(pacer.speed());
  lines[0] = format_date_time(sim.clock().now()) + "   tick " + std::to_string(sim.clock().ticks()) + "   " + run;

  if (const PhoneState* phone = sim.area<PhoneState>()) {
    lines[1] = "lights: display " + std::to_string(phone->display_level()) + ", keyboard " +
               std::to_string(phone->keyboard_level()) + "   vibration " +
               (phone->vibration() ? std::to_string(phone->vibration()) : std::string("off")) + "   profile " +
               std::to_string(phone->profile()) + " " + PhoneState::profile_name(phone->profile());
  }

  if (const Sound* sound = sim.area<Sound>()) {
    std::string playing;
    for (const Playback& p : sound->playing())
      playing += (playing.empty() ? "" : "; ") + p.path() + " (volume " + std::to_string(p.volume()) + ")";
    lines[2] = "playing: " + (playing.empty() ? std::string("nothing") : playing);
  }

  lines[3] = note;
  return lines;
}

}  // namespace phonesim::window
